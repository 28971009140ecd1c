// The encoder: table block, begin line, data lines, end and size lines.
#include "uucode/encode.h"

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZOLT_VECTOR_LINES 1
#endif

#include "app/appstate.h"
#include "log/log.h"
#include "log/outputerror.h"
#include "log/progress.h"
#include "log/stop.h"
#include "settings/settings.h"
#include "uucode/format.h"

long EncodedLineCount = 0;
ENCODENAMEPROC EncodeNameTaken = nullptr;

namespace {

// Both buffers stay small enough to be still in the cache when their bytes
// are encoded or handed on; the file layer batches the kernel's work.
constexpr size_t InputBufferSize = 64 * 1024;
constexpr size_t OutputBufferSize = 64 * 1024;
constexpr int BlockSize = 45;
// The vector line encoder reads up to 52 bytes from the start of a line (the
// block, or the input buffer, which has that much room after its end) and
// writes up to 64 characters after the length character; what lies beyond
// the line is overwritten by the line end and the next line.
constexpr size_t LineOverread = 52 - BlockSize;
constexpr int BlockRoom = 64;
constexpr size_t LineRoom = 1 + 64 + 2;

// The two characters of each 12-bit half of a group, in the order they are
// written: a group is two lookups instead of four shifts and four lookups.
uint16_t GroupHalf[4096];

#ifdef ZOLT_VECTOR_LINES
bool VectorLines = false;

// A full line of 45 bytes in two steps of eight groups: each 32-bit lane
// gathers one group's bytes, the multiplies move its four 6-bit values into
// the lane's four bytes, and 0x20 is added, with entry 0 of the table in
// place of the space.
__attribute__((target("avx2"))) void EncodeFullLine(const unsigned char* block, unsigned char* out)
{
    const __m256i gather = _mm256_broadcastsi128_si256(
        _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
    const __m256i zeroShift = _mm256_set1_epi8(static_cast<char>(EncodeTable[0] - 0x20));
    for (int step = 0; step < 2; ++step) {
        const unsigned char* bytes = block + 24 * step;
        __m256i in = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 12)), 1);
        in = _mm256_shuffle_epi8(in, gather);
        const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00)),
                                                _mm256_set1_epi32(0x04000040));
        const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0)),
                                               _mm256_set1_epi32(0x01000010));
        const __m256i values = _mm256_or_si256(high, low);
        __m256i chars = _mm256_add_epi8(values, _mm256_set1_epi8(0x20));
        chars = _mm256_add_epi8(
            chars, _mm256_and_si256(_mm256_cmpeq_epi8(values, _mm256_setzero_si256()), zeroShift));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * step), chars);
    }
}
#endif

// The next line's bytes, read as ReadBlock reads them into block; the result
// points where the encoder reads them: a whole line that lies within the
// input buffer is read from there, since reading the block back right after
// copying it would wait for the copy.
const unsigned char* TakeLine(CODESTREAM* input, unsigned char* block, int* n)
{
    if (input->end - input->pos < BlockSize) {
        *n = ReadBlock(input, block, BlockSize);
        // The filler bytes of a short last group are zero, never what the
        // line before left in the block.
        memset(block + *n, 0, 2);
        return block;
    }
    YieldToWindow(MainWindow);
    const unsigned char* line = input->buffer + input->pos;
    memcpy(block, line, BlockSize);
    input->pos += BlockSize;
    *n = BlockSize;
    return line;
}

// The groups of a line of n bytes at out.
void EncodeGroups(const unsigned char* bytes, int n, unsigned char* out)
{
#ifdef ZOLT_VECTOR_LINES
    if (n == BlockSize && VectorLines) {
        EncodeFullLine(bytes, out);
        return;
    }
#endif
    for (int i = 0; i < n; i += 3, out += 4)
        EncodeGroup(bytes[i], bytes[i + 1], bytes[i + 2], out);
}

void FlushStream(CODESTREAM* stream)
{
    const UINT count = static_cast<UINT>(stream->pos);
    if (!stream->error && _lwrite(stream->file, stream->buffer, count) < count)
        stream->error = true;
    stream->pos = 0;
}

void Reserve(CODESTREAM* stream, size_t count)
{
    if (stream->size - stream->pos < count)
        FlushStream(stream);
}

void PutText(CODESTREAM* stream, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        if (stream->pos == stream->size)
            FlushStream(stream);
        size_t part = std::min(text.size() - done, stream->size - stream->pos);
        memcpy(stream->buffer + stream->pos, text.data() + done, part);
        stream->pos += part;
        done += part;
    }
}

bool FillStream(CODESTREAM* stream)
{
    if (stream->atEnd || stream->error)
        return false;
    const UINT got = _lread(stream->file, stream->buffer, static_cast<UINT>(stream->size));
    if (got == static_cast<UINT>(HFILE_ERROR)) {
        stream->error = true;
        stream->readError = errno;
        return false;
    }
    if (got == 0) {
        stream->atEnd = true;
        return false;
    }
    stream->pos = 0;
    stream->end = got;
    AddProgress(got);
    return true;
}

// False, with errno, when anything written to the stream was lost: its last
// buffer and what a close would report included. The file stays open.
bool FlushOutput(CODESTREAM* stream)
{
    FlushStream(stream);
    if (FlushOutputFile(stream->file) != 0)
        stream->error = true;
    return !stream->error;
}

// A name with a line end in it would add lines to the text.
std::string BeginLine(int mode, const char* name)
{
    char octal[16];
    snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode));
    std::string line = std::string("begin ") + octal + " " + name;
    for (size_t i = 6; i < line.size(); ++i)
        if (line[i] == '\r' || line[i] == '\n')
            line[i] = '_';
    return line + "\r\n";
}

// A read-only input has no write permission for anyone; st_mode rather than
// access(), which says yes to root for every file.
int FileMode(const struct stat& info)
{
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? 0600 : 0400;
}

bool IsSameFile(const struct stat& input, const char* path)
{
    struct stat named;
    return stat(path, &named) == 0 && input.st_dev == named.st_dev && input.st_ino == named.st_ino;
}

// The encode's end once the output exists: the input is closed and the lines
// logged. A failed or stopped encode publishes nothing.
int EncodeEnds(HFILE in, HFILE out, bool failed, const std::vector<std::string>& lines)
{
    if (failed && out != HFILE_ERROR)
        DiscardOutputFile(out);
    EndProgress();
    _lclose(in);
    BusyFlag = 0;
    for (const std::string& line : lines)
        LogLine("%s", line.c_str());
    RefreshLog(MainWindow);
    return failed ? 4 : 0;
}

std::string Reason(const char* what, const char* path, int err)
{
    return std::string(what) + path + ": " + strerror(err ? err : EIO);
}

}  // namespace

void BuildEncodeTable()
{
    for (int v = 0; v < 64; ++v)
        EncodeTable[v] = static_cast<char>(0x20 + v);
    if (Settings.UseBackQuote)
        for (char& c : EncodeTable)
            if (c == ' ')
                c = '`';
    for (int half = 0; half < 4096; ++half) {
        const char pair[2] = {EncodeTable[half >> 6], EncodeTable[half & 0x3F]};
        memcpy(&GroupHalf[half], pair, 2);
    }
#ifdef ZOLT_VECTOR_LINES
    VectorLines = __builtin_cpu_supports("avx2");
#endif
}

void EncodeGroup(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char* out)
{
    const unsigned group = (unsigned{b0} << 16) | (unsigned{b1} << 8) | b2;
    memcpy(out, &GroupHalf[group >> 12], 2);
    memcpy(out + 2, &GroupHalf[group & 0xFFF], 2);
}

int ReadBlock(CODESTREAM* input, unsigned char* buffer, int count)
{
    YieldToWindow(MainWindow);
    int got = 0;
    while (got < count) {
        if (input->pos == input->end && !FillStream(input))
            break;
        size_t part = std::min(static_cast<size_t>(count - got), input->end - input->pos);
        memcpy(buffer + got, input->buffer + input->pos, part);
        input->pos += part;
        got += static_cast<int>(part);
    }
    return got;
}

long EncodeBody(CODESTREAM* input, CODESTREAM* output)
{
    unsigned char block[BlockRoom] = {};
    long total = 0;
    EncodedLineCount = 0;
    for (;;) {
        int n;
        const unsigned char* bytes = TakeLine(input, block, &n);
        if (input->error || StopRequested)
            return total;
        Reserve(output, LineRoom);
        unsigned char* line = output->buffer + output->pos;
        line[0] = static_cast<unsigned char>(EncodeTable[n & 0x3F]);
        EncodeGroups(bytes, n, line + 1);
        const size_t end = 1 + 4 * static_cast<size_t>((n + 2) / 3);
        line[end] = '\r';
        line[end + 1] = '\n';
        output->pos += end + 2;
        if (n <= 0 || output->error)
            return total;
        total += n;
        ++EncodedLineCount;
        YieldToWindow(MainWindow);
    }
}

int EncodeFile(const char* name, const char* inPath, const char* outPath)
{
    // "-" is standard input, or standard output for the text. Only a file or
    // a stream is read: a folder or a block device is refused before
    // anything is created.
    const bool inStandard = strcmp(inPath, "-") == 0;
    const bool outStandard = strcmp(outPath, "-") == 0;
    const HFILE in = inStandard ? GetStdHandle(STD_INPUT_HANDLE) : _lopen(inPath, OF_READ);
    if (in == HFILE_ERROR || GetFileType(in) == FILE_TYPE_UNKNOWN) {
        if (in != HFILE_ERROR)
            _lclose(in);
        LogLine("Open for binary read failed. Infile: %s", inPath);
        RefreshLog(MainWindow);
        return 4;
    }
    // Publishing would replace the input (under any name) by its own text.
    // The input's path names what was just opened.
    struct stat info;
    const bool known = (inStandard ? fstat(STDIN_FILENO, &info) : stat(inPath, &info)) == 0;
    // Standard output appended to the input would be read back without end.
    if (known && IsSameFile(info, outStandard ? "/dev/stdout" : outPath)) {
        _lclose(in);
        LogLine("ERROR: output file is the input file: %s", inPath);
        RefreshLog(MainWindow);
        return 4;
    }
    // The text is written without a name and appears under outPath only when
    // it is complete. What is there now the caller has let the encode
    // replace; a folder cannot be. Standard output takes the text as it comes.
    struct stat there;
    const bool replace = !outStandard && lstat(outPath, &there) == 0;
    const HFILE out = outStandard                           ? GetStdHandle(STD_OUTPUT_HANDLE)
                      : replace && S_ISDIR(there.st_mode) ? HFILE_ERROR
                                                          : CreateOutputFile(outPath);
    if (out == HFILE_ERROR) {
        OutputCreateError = replace && S_ISDIR(there.st_mode) ? EISDIR : errno;
        _lclose(in);
        LogLine("Open for write failed. Outfile: %s", outPath);
        RefreshLog(MainWindow);
        return 4;
    }
    BusyFlag = 1;
    LogLine("Encoding %s as %s.", inPath, outPath);
    StartProgress(inPath, known && S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : -1);

    const int mode = known && !inStandard ? FileMode(info) : 0600;
    BuildEncodeTable();

    auto inBuffer = std::make_unique<unsigned char[]>(InputBufferSize + LineOverread);
    auto outBuffer = std::make_unique<unsigned char[]>(OutputBufferSize);
    CODESTREAM input;
    input.file = in;
    input.buffer = inBuffer.get();
    input.size = InputBufferSize;
    CODESTREAM output;
    output.file = out;
    output.buffer = outBuffer.get();
    output.size = OutputBufferSize;

    std::string header;
    if (Settings.WriteTable)
        header = "table\r\n" + std::string(EncodeTable, 32) + "\r\n" + std::string(EncodeTable + 32, 32) + "\r\n";
    header += BeginLine(mode, name);
    PutText(&output, header);

    const long total = EncodeBody(&input, &output);
    if (StopRequested)
        return EncodeEnds(in, out, true, {std::string("Stopped by the user: ") + outPath + " not written."});
    if (input.error)
        return EncodeEnds(in, out, true, {Reason("ERROR: could not read ", inPath, input.readError)});
    if (!output.error) {
        PutText(&output, "end\r\n");
        if (Settings.WriteFileSize)
            PutText(&output, "size " + std::to_string(total) + "\r\n");
    }
    char done[128];
    snprintf(done, sizeof done, "Encoding complete. %ld lines, %ld bytes.", EncodedLineCount, total);
    if (outStandard) {
        // Standard output has no name to publish: the text is there as it was
        // written, and the encode is done when the stream took all of it.
        FlushStream(&output);
        if (_lclose(out) != 0 || output.error)
            return EncodeEnds(in, HFILE_ERROR, true, {Reason("ERROR: could not write ", outPath, errno)});
        return EncodeEnds(in, HFILE_ERROR, false, {done});
    }
    if (!FlushOutput(&output))
        return EncodeEnds(in, out, true, {Reason("ERROR: could not write ", outPath, errno)});

    std::string target = outPath;
    bool replaceTarget = replace;
    int published;
    while ((published = PublishOutputFile(out, target.c_str(), replaceTarget ? PUBLISH_REPLACE : PUBLISH_NOREPLACE))
               == HFILE_ERROR
           && errno == EEXIST) {
        // Another run, or a planted link, took the name meanwhile: it is
        // handled as a name that is there at the start.
        std::string chosen;
        if (!EncodeNameTaken || !EncodeNameTaken(target, &chosen))
            return EncodeEnds(in, out, true, {" ", "File exists: " + target + ". User chose to bypass."});
        if (known && IsSameFile(info, chosen.c_str()))
            return EncodeEnds(in, out, true, {"ERROR: output file is the input file: " + std::string(inPath)});
        target = chosen;
        replaceTarget = lstat(target.c_str(), &there) == 0;
    }
    if (published == HFILE_ERROR)
        return EncodeEnds(in, HFILE_ERROR, true, {Reason("ERROR: could not write ", target.c_str(), errno)});
    std::vector<std::string> lines;
    if (published == 1)
        lines.push_back(target + " could not be published atomically on its file system.");
    lines.push_back(done);
    return EncodeEnds(in, HFILE_ERROR, false, lines);
}
