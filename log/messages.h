// The words of what the coding core reports, as the log shows them.
#pragma once
#include <string>

#include "core/codec.h"

std::string CodeMessageText(const CODEEVENT& event);
