/*
 * Holds the stop flag's storage; it starts at zero, meaning no stop requested.
 */
#include "jobs/stop.h"

volatile sig_atomic_t StopRequested = 0;
