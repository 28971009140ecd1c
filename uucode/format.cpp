/*
 * Defines the encoder's shared table from six-bit values to characters.
 */
#include "uucode/format.h"

// All zeros until BuildEncodeTable fills it, so that must run before EncodeBody.
char EncodeTable[64] = {};
