// The words of what the coding core reports, as the log shows them, and the
// program's other texts in the user's language.
#pragma once
#include <string>

#include "core/codec.h"

std::string CodeMessageText(const CODEEVENT& event);
// The English format's twin in the user's language (the resources' catalog)
// filled in with the values.
std::string Words(const char* format, ...) __attribute__((format(printf, 1, 2)));
