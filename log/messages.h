// The words of what the coding core reports, as the log shows them, and the
// program's other texts in the user's language.
#pragma once
#include <cstdarg>
#include <string>

#include "core/codec.h"

std::string CodeMessageText(const CODEEVENT& event);
// The English format's twin in the user's language (the resources' catalog)
// filled in with the values.
std::string Words(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for the values of a variadic caller.
std::string WordsOf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
