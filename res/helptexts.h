// The usage and help texts of both programs, in English: what each prints,
// through LoadFormat, in the user's language.
#pragma once

extern const char ConsoleUsage[];
extern const char ConsoleHelp[];
extern const char WindowUsage[];
