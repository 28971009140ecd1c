// The process's current directory and paths under it.
#pragma once
#include <string>

#include "core/paths.h"

// The process's current directory; empty when it cannot be read.
std::string CurrentDirectory();
// A relative path put under the current directory; others as they are (and a
// relative one too when the current directory cannot be read).
std::string AbsolutePath(const std::string& path);
