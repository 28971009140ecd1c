// The user's request to stop the running job (the console's Ctrl+C): set from
// a signal handler, read by the encoder and the decoder at every line. A job
// that sees it ends at once and publishes nothing of the file it was writing.
// Nothing clears it but the program that set it.
#pragma once
#include <csignal>

extern volatile sig_atomic_t StopRequested;
