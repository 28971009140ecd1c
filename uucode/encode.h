// The encoder: one file into one uuencoded text file.
#pragma once

// 0 when the text file was written, 4 on any failure (reported in the log).
int EncodeFile(const char* name, const char* inPath, const char* outPath);
