// Why the last output file could not be created: the system's errno value,
// or 0 when the refusal was the program's own (the output would be the
// input). The encoder and the decoder set it before they log the failure in
// its fixed words, so that the console can give the reason beside them.
#pragma once

extern int OutputCreateError;
