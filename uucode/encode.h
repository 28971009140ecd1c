// The encoder: one file into one uuencoded text file.
#pragma once
#include <cstddef>
#include <string>

#include "platform/winapi.h"

// 0 when the text file was written and published under outPath, 4 on any
// failure (reported in the log), a stop included; a failed encode publishes
// nothing. An existing outPath is replaced: the caller has asked. An inPath
// of "-" is standard input (mode 600), an outPath of "-" standard output.
int EncodeFile(const char* name, const char* inPath, const char* outPath);

// Asked when the text's name was taken while the encode ran (another run or
// a planted link): true with the name to publish under instead, which the
// user agreed to replace if it is taken. Without it, or on false, the text
// is passed over as an existing file is.
using ENCODENAMEPROC = bool (*)(const std::string& taken, std::string* chosen);
extern ENCODENAMEPROC EncodeNameTaken;

// A file read or written through a large buffer of its own. error is set by
// the first failed read or write and stays set; a stream in error reads
// nothing more and drops what is written to it.
struct CODESTREAM {
    HFILE file = HFILE_ERROR;
    unsigned char* buffer = nullptr;
    size_t size = 0;  // room in buffer
    size_t pos = 0;   // reading: the next byte; writing: the bytes held
    size_t end = 0;   // reading: the bytes held
    bool atEnd = false;
    bool error = false;
    int readError = 0;  // errno of the failed read
};

// Step one of every encode: EncodeTable for the current UseBackQuote, and the
// group tables derived from it.
void BuildEncodeTable();

// Data lines written for the current file, the zero-length line not counted.
extern long EncodedLineCount;

// Encodes the rest of input as data lines and the zero-length line; the
// number of data bytes encoded. Stops early, without the zero-length line,
// once either stream is in error or the user asks to stop.
long EncodeBody(CODESTREAM* input, CODESTREAM* output);
// The four characters of the group of three bytes, at out.
void EncodeGroup(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char* out);
// Up to count bytes into buffer after one yield to the window; fewer only at
// the end of the input or on a read error.
int ReadBlock(CODESTREAM* input, unsigned char* buffer, int count);
