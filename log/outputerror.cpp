/*
 * Defines the shared error value, 0 until something sets it.
 */
#include "log/outputerror.h"

int OutputCreateError = 0;
