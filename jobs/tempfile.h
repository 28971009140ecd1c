// Files of the decoder's own in the temporary folder: the text it keeps
// while it reads on, and the texts it rebuilds or decodes to read them as
// inputs of their own.
#pragma once
#include <cstddef>
#include <string>

// The temporary folder: $TMPDIR when it is absolute, else /tmp.
std::string TemporaryFolder();
// A new file in the temporary folder whose name starts with stem
// ("zolterra-partial"), for reading back by its path, which goes into
// *path: its descriptor, or -1 with errno set. The caller unlinks it.
int CreateTemporaryFile(const char* stem, std::string* path);
// Writes all count bytes, going on after partial writes and interruptions:
// 0, or the errno of the write that failed.
int WriteWhole(int fd, const char* data, size_t count);
