// Opening or running a decoded file with the program the profile names.
#pragma once

void LaunchDecodedFile(const char* outputPath, const char* nameExtension);
