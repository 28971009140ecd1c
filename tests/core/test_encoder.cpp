// The encoders' texts: each format's layout on small inputs, its critical
// places, and long inputs read back by readers of the tests' own.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "core/encoder.h"
#include "coretest.h"
#include "testutil.h"
#include "yencrules.h"
#include "yenctext.h"

namespace {

// The bytes in reads of at most chunk bytes; a read error (EIO) in place of
// the read after failAfter bytes, when that is set.
class STRINGREADER : public BYTEREADER {
public:
    // The defaults of SIZE_MAX mean reads as large as the caller asks for and no failure, since
    // at_ can't get that far.
    explicit STRINGREADER(std::string text, size_t chunk = SIZE_MAX, size_t failAfter = SIZE_MAX)
        : text_(std::move(text)), chunk_(chunk), failAfter_(failAfter)
    {
    }
    long Read(void* buffer, size_t count, int* error) override
    {
        // The check comes before the copy, so a read that starts below failAfter_ is served whole
        // even when it passes that mark; the error comes on the next call. If the text is shorter
        // than failAfter_, at_ never gets there and the input just ends.
        if (at_ >= failAfter_) {
            *error = EIO;
            return -1;
        }
        // at_ never passes the size of the text, so the subtraction can't wrap. At the end it
        // gives 0, and the reader returns 0 as its end of input. With a count of 4096, a chunk of
        // 31 and 10 bytes left, n is 10.
        const size_t n = std::min({count, chunk_, text_.size() - at_});
        std::memcpy(buffer, text_.data() + at_, n);
        at_ += n;
        return static_cast<long>(n);
    }

private:
    std::string text_;
    size_t chunk_;
    size_t failAfter_;
    size_t at_ = 0;
};

// Encodes bytes as one uuencoded or xxencoded text named "f" with mode 644 and no size line. A bad
// end is reported by EXPECT and the output is still returned, so a caller's comparison then shows
// how far the text got.
std::string Encode(const std::string& bytes, bool xx, int table, int backquote, size_t chunk = SIZE_MAX)
{
    STRINGREADER input(bytes, chunk);
    STRINGSINK output;
    RECORDER listener;
    const int size = 0;
    ENCODEOPTIONS options;
    options.name = "f";
    options.mode = 0644;
    // The options hold addresses, not values: table, size and backquote must live until EncodeText
    // returns, which parameters and locals of this function do.
    options.writeTable = &table;
    options.writeSize = &size;
    options.backquote = &backquote;
    options.xx = xx;
    EXPECT_EQ(EncodeText(input, output, options, listener).end, EncodeEnd::Done);
    return output.bytes;
}

}  // namespace

TEST(Encoder, WritesEachAlphabet)
{
    // 45 bytes fill a line: 15 groups of three give 60 characters after the length character. The
    // length 45 is 'M' in the uuencoded alphabet (32 + 45 = 77) and 'h' in the xxencoded one, and
    // zero bytes show which character stands for 0.
    const std::string full(45, '\0');
    // "Cat" is 43 61 74 in hex, which splits into the six-bit values 16, 54, 5 and 52. Adding 32
    // gives "0V%T"; looked up in the xxencoded alphabet they give "Eq3o". The first character of
    // the line is the length 3, '#' or '1'.
    const struct {
        std::string bytes;
        bool xx;
        int table, backquote;
        std::string text;
    } cases[] = {
        {"Cat", false, 0, 0, "begin 644 f\r\n#0V%T\r\n \r\nend\r\n"},
        {"Cat", false, 0, 1, "begin 644 f\r\n#0V%T\r\n`\r\nend\r\n"},
        {"Cat", true, 0, 0, "begin 644 f\r\n1Eq3o\r\n+\r\nend\r\n"},
        // The table and the backquote are the uuencoded alphabet's switches.
        {"Cat", true, 1, 1, "begin 644 f\r\n1Eq3o\r\n+\r\nend\r\n"},
        {full, true, 0, 0, "begin 644 f\r\nh" + std::string(60, '+') + "\r\n+\r\nend\r\n"},
        {full, false, 0, 1, "begin 644 f\r\nM" + std::string(60, '`') + "\r\n`\r\nend\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Encode(c.bytes, c.xx, c.table, c.backquote), c.text) << c.xx << c.table << c.backquote;
}

namespace {

// Encodes bytes as base64 or yEnc, and checks the reported byte count as well as the end. Any
// format but Base64 goes to the yEnc encoder, so uu and xx don't belong here; Encode serves those.
std::string EncodeIn(EncodeFormat format, const std::string& bytes, size_t chunk = SIZE_MAX,
                     const std::string& name = "f")
{
    STRINGREADER input(bytes, chunk);
    STRINGSINK output;
    RECORDER listener;
    const int off = 0;
    ENCODEOPTIONS options;
    options.name = name;
    options.mode = 0644;
    // The yEnc begin line states the size before any data is read, so it has to be set here and
    // match what the reader will give.
    options.size = static_cast<long long>(bytes.size());
    options.writeTable = &off;
    options.writeSize = &off;
    options.backquote = &off;
    const ENCODERESULT result = format == EncodeFormat::Base64 ? EncodeBase64Text(input, output, options, listener)
                                                               : EncodeYencText(input, output, options, listener);
    EXPECT_EQ(result.end, EncodeEnd::Done);
    EXPECT_EQ(result.bytes, static_cast<long>(bytes.size()));
    return output.bytes;
}

// A yEnc text of data lines over bytes, as the draft lays it out.
std::string YencText(const std::vector<std::string>& lines, const std::string& bytes)
{
    // The name is fixed, so this text matches only what EncodeIn writes under its default name
    // "f".
    std::string text = "=ybegin line=128 size=" + std::to_string(bytes.size()) + " name=f\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    // %08x keeps leading zeros, so the checksum is eight digits at any value, and 16 characters
    // hold them with the terminator.
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", DraftCrc32(bytes));
    return text + "=yend size=" + std::to_string(bytes.size()) + " crc32=" + crc + "\r\n";
}

// Base64 read back by its alphabet, four characters at a time; '=' pads.
std::string Base64Bytes(const std::string& chars)
{
    // The caller must take out the line ends first. Characters left over after the last whole
    // group of four are ignored, and one outside the alphabet isn't reported: find gives npos,
    // which spoils the group and so the bytes.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    for (size_t i = 0; i + 4 <= chars.size(); i += 4) {
        unsigned group = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            // A pad adds six zero bits to keep the group at 24 bits, and is counted so that its
            // byte isn't written. "YQ==" gives 24, 16, 0, 0, a group of 0x610000 with two pads, so
            // one byte comes out: 0x61, 'a'.
            const size_t v = chars[i + k] == '=' ? 0 : alphabet.find(chars[i + k]);
            pad += chars[i + k] == '=';
            group = (group << 6) | static_cast<unsigned>(v);
        }
        // Bytes are taken from the top of the 24 bits down, by shifts of 16, 8 and 0; the cast to
        // char drops the higher bits.
        for (int k = 0; k < 3 - pad; ++k)
            bytes += static_cast<char>(group >> (16 - 8 * k));
    }
    return bytes;
}

}  // namespace

TEST(Encoder, FormatsByNameAndExtension)
{
    const struct {
        EncodeFormat format;
        const char* name;
        const char* extension;
    } cases[] = {
        {EncodeFormat::Uu, "uu", ".uue"},
        {EncodeFormat::Xx, "xx", ".xxe"},
        {EncodeFormat::Base64, "base64", ".b64"},
        {EncodeFormat::Yenc, "yenc", ".yenc"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(EncodeFormatName(c.format), c.name);
        EXPECT_STREQ(EncodedExtension(c.format), c.extension);
        EXPECT_EQ(EncodeFormatNamed(c.name), c.format);
    }
    // The usual spelling with a capital E is accepted too, though EncodeFormatName gives "yenc".
    EXPECT_EQ(EncodeFormatNamed("yEnc"), EncodeFormat::Yenc);
    // The name must match whole: an extension without its dot, a trailing space or an empty string
    // gives no format.
    for (const char* none : {"", "uue", "b64", "base64 ", "mime"})
        EXPECT_EQ(EncodeFormatNamed(none), std::nullopt) << none;
}

TEST(Encoder, Base64TextOfSmallInputs)
{
    // Bytes of 0xff make each six-bit value 63, the last character of the alphabet, so 45 of them
    // give a line of 60 slashes.
    const std::string slashes(60, '/');
    // Lines here end with LF alone, unlike the uuencoded and yEnc texts. The alphabet case packs
    // the values 0 to 63 into 64 * 6 / 8 = 48 bytes; its length is given explicitly because the
    // first byte is NUL and would end a plain literal. Its 64 characters also show the break after
    // 60.
    const struct {
        const char* what;
        std::string bytes;
        std::string body;  // between the begin line and "===="
    } cases[] = {
        {"empty", "", ""},
        {"one byte, two pads", "a", "YQ==\n"},
        {"two bytes, one pad", "ab", "YWI=\n"},
        {"three bytes, no pad", "abc", "YWJj\n"},
        {"every character of the alphabet", std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97\x61\x96\x9b\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf", 48),
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567\n89+/\n"},
        {"a full line", std::string(45, '\xff'), slashes + "\n"},
        {"a full line and one", std::string(45, '\xff') + "a", slashes + "\nYQ==\n"},
        {"two full lines", std::string(90, '\xff'), slashes + "\n" + slashes + "\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeIn(EncodeFormat::Base64, c.bytes), "begin-base64 644 f\n" + c.body + "====\n") << c.what;
    // A line end in the name would cut the begin line in two, so LF and CR are each written as
    // '_'.
    EXPECT_EQ(EncodeIn(EncodeFormat::Base64, "", SIZE_MAX, "a\nb\rc"), "begin-base64 644 a_b_c\n====\n");
}

// Input byte b is written as b + 42; those that give a critical character are
// escaped as '=' and that character plus 64.
TEST(Encoder, YencTextOfSmallInputsAndItsCriticalPlaces)
{
    // 'a' is 97, and 97 + 42 = 139 = 0x8b, a character that needs no escape anywhere. Runs of it
    // push the byte under test to an exact place in the line.
    const std::string a127(127, '\x8b');  // 127 of 'a'
    // The sum wraps at 256: 0xd6 + 42 gives 0, written "=@"; 0xdf gives TAB, 0xf6 a space and 0x04
    // a dot. An escape is never split over two lines, so after 127 characters it makes a line of
    // 129, while after 126 it fills the line to 128. Literals such as "\xdf" "a" are in two pieces
    // because 'a' is a hex digit and would otherwise join the escape.
    const struct {
        const char* what;
        std::string bytes;
        // The data lines without their line ends. None are expected for an empty input, whose end
        // line follows the begin line directly.
        std::vector<std::string> lines;
    } cases[] = {
        {"empty", "", {}},
        {"one byte", "a", {"\x8b"}},
        {"two bytes", "ab", {"\x8b\x8c"}},
        {"three bytes", "abc", {"\x8b\x8c\x8d"}},
        {"NUL, LF, CR and = anywhere", "a\xd6\xe0\xe3\x13" "a", {"\x8b=@=J=M=}\x8b"}},
        {"TAB, space and dot inside a line", "a\xdf\xf6\x04" "a", {"\x8b\t .\x8b"}},
        {"TAB first", "\xdf" "a", {"=I\x8b"}},
        {"space first", "\xf6" "a", {"=`\x8b"}},
        {"dot first", "\x04" "a", {"=n\x8b"}},
        {"TAB last", "a\xdf", {"\x8b=I"}},
        {"space last", "a\xf6", {"\x8b=`"}},
        {"dot last stays", "a\x04", {"\x8b."}},
        {"a space alone is first and last", "\xf6", {"=`"}},
        {"a full line", std::string(128, 'a'), {a127 + "\x8b"}},
        {"a full line and one", std::string(129, 'a'), {a127 + "\x8b", "\x8b"}},
        {"an escape ends a line one longer", std::string(127, 'a') + "\xd6" "a", {a127 + "=@", "\x8b"}},
        {"a TAB ends a line escaped", std::string(127, 'a') + "\xdf" "a", {a127 + "=I", "\x8b"}},
        {"a space ends a line escaped", std::string(127, 'a') + "\xf6" "a", {a127 + "=`", "\x8b"}},
        {"an escape just before the end fills the line", std::string(126, 'a') + "\xd6" "a" "a",
         {std::string(126, '\x8b') + "=@", "\x8b\x8b"}},
        {"a dot starts the next line", std::string(128, 'a') + "\x04", {a127 + "\x8b", "=n"}},
        {"a space starts the next line", std::string(128, 'a') + "\xf6" "a", {a127 + "\x8b", "=`\x8b"}},
        {"a TAB starts the next line", std::string(128, 'a') + "\xdf" "a", {a127 + "\x8b", "=I\x8b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In one read, and a byte a read, so that lines cross the reads.
        for (size_t chunk : {SIZE_MAX, size_t{1}})
            EXPECT_EQ(EncodeIn(EncodeFormat::Yenc, c.bytes, chunk), YencText(c.lines, c.bytes)) << chunk;
    }
}

// Every byte value at every place of a line, and long inputs across the
// encoders' buffers in reads of odd sizes, read back by the tests' own
// readers.
TEST(Encoder, LongInputsReadBackWhole)
{
    // Four values in each 256 are escaped wherever they fall and take two columns, so the cycle of
    // 256 bytes drifts against the 128-column line instead of meeting it at the same places each
    // time.
    std::string everywhere;
    for (size_t i = 0; i < 256 * 131; ++i)
        everywhere += static_cast<char>(i % 256);
    // The run of 0xd6 is escaped at every byte, so its data doubles in length. The run of 0xdf
    // becomes TABs, which are escaped only at the first and last places of a line.
    const std::string inputs[] = {everywhere, RandomBytes(300000, 11), std::string(200000, '\xd6'),
                                  std::string(70000, '\xdf')};
    // The limited read sizes are multiples of neither 45 nor 128, so the ends of reads fall at
    // changing places within the lines.
    for (const std::string& bytes : inputs)
        for (size_t chunk : {SIZE_MAX, size_t{65537}, size_t{1000}, size_t{31}}) {
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes in reads of " + std::to_string(chunk));
            const YENCREAD read = ReadDraftYenc(EncodeIn(EncodeFormat::Yenc, bytes, chunk));
            EXPECT_EQ(read.problem, "");
            // Comparing inside EXPECT_TRUE keeps a failure from printing hundreds of thousands of
            // bytes; the trace names the input by its size instead.
            EXPECT_TRUE(read.bytes == bytes);
            EXPECT_EQ(read.name, "f");

            const std::string text = EncodeIn(EncodeFormat::Base64, bytes, chunk);
            const std::string head = "begin-base64 644 f\n", tail = "====\n";
            // These are ASSERTs because the body is cut out by the lengths of head and tail, which
            // means nothing unless both are in place.
            ASSERT_EQ(text.substr(0, head.size()), head);
            ASSERT_EQ(text.substr(text.size() - tail.size()), tail);
            std::string chars;
            const std::string body = text.substr(head.size(), text.size() - head.size() - tail.size());
            // A full line is 60 characters and its LF, so lines start 61 apart. Only the last may
            // be shorter: the 33536 bytes of the first input make 745 full lines and one of 11
            // bytes, which is 16 characters with a pad.
            for (size_t at = 0; at < body.size(); at += 61) {
                const size_t end = body.find('\n', at);
                ASSERT_NE(end, std::string::npos);
                ASSERT_TRUE(end - at == 60 || end + 1 == body.size()) << "line at " << at;
                chars += body.substr(at, end - at);
            }
            EXPECT_TRUE(Base64Bytes(chars) == bytes);
        }
}

// A yEnc text names its size first: an input that gives more or fewer bytes
// ends without the end line.
TEST(Encoder, YencInputOfAnotherSizeEndsTheText)
{
    // The input gives 100 bytes, so 99 and 0 are too few promised and 101 is one too many. A size
    // of 0 is taken as a real size, not as one unknown.
    for (long long size : {99LL, 101LL, 0LL}) {
        STRINGREADER input(std::string(100, 'a'));
        STRINGSINK output;
        RECORDER listener;
        ENCODEOPTIONS options;
        options.name = "f";
        options.size = size;
        EXPECT_EQ(EncodeYencText(input, output, options, listener).end, EncodeEnd::SizeChanged) << size;
        EXPECT_EQ(output.bytes.find("=yend"), std::string::npos) << size;
    }
}

// A failed read or write and the user's stop end the base64 and yEnc texts
// as they end the uuencoded one: without their trailer.
TEST(Encoder, FailuresAndTheStopEndEveryFormat)
{
    const std::string bytes = RandomBytes(200000, 3);
    for (EncodeFormat format : {EncodeFormat::Base64, EncodeFormat::Yenc}) {
        SCOPED_TRACE(EncodeFormatName(format));
        ENCODEOPTIONS options;
        options.name = "f";
        options.size = static_cast<long long>(bytes.size());
        // Both encoders run through the same options, captured by reference, so the three cases
        // below differ only in the reader, the sink and the listener.
        auto run = [&](STRINGREADER& input, STRINGSINK& output, RECORDER& listener) {
            return format == EncodeFormat::Base64 ? EncodeBase64Text(input, output, options, listener)
                                                  : EncodeYencText(input, output, options, listener);
        };
        {
            // The failure comes at the first read that starts at or after byte 100000. The result
            // must carry the reader's own errno value along with the kind of end.
            STRINGREADER input(bytes, SIZE_MAX, 100000);
            STRINGSINK output;
            RECORDER listener;
            const ENCODERESULT result = run(input, output, listener);
            EXPECT_EQ(result.end, EncodeEnd::ReadError);
            EXPECT_EQ(result.error, EIO);
        }
        {
            STRINGREADER input(bytes);
            STRINGSINK output;
            // The sink's errno value has to come back in the result, as the reader's does above.
            output.FailAt(1000, ENOSPC);
            RECORDER listener;
            const ENCODERESULT result = run(input, output, listener);
            EXPECT_EQ(result.end, EncodeEnd::WriteError);
            EXPECT_EQ(result.error, ENOSPC);
        }
        {
            STRINGREADER input(bytes);
            STRINGSINK output;
            RECORDER listener;
            listener.stopAfter = 10;
            const ENCODERESULT result = run(input, output, listener);
            EXPECT_EQ(result.end, EncodeEnd::Stopped);
            // The bound leaves some room after the stop is asked for, yet is far below the whole
            // input, which would need 4445 base64 lines.
            EXPECT_LT(result.lines, 20);
            EXPECT_EQ(output.bytes.find(format == EncodeFormat::Base64 ? "====" : "=yend"), std::string::npos);
        }
    }
}

// The xxencoded lines, full ones included, read back by their alphabet.
TEST(Encoder, XxLinesReadBackByTheirAlphabet)
{
    const std::string alphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const std::string bytes = RandomBytes(100000, 21);
    // Reads that leave a line cut at a buffer's end, and buffers that hold
    // runs of whole lines.
    for (size_t chunk : {SIZE_MAX, size_t{4096}, size_t{1000}, size_t{31}}) {
        SCOPED_TRACE(chunk);
        const std::string text = Encode(bytes, true, 0, 0, chunk);
        std::string decoded;
        // Decoding starts after the begin line, which is skipped up to its CR LF without a check
        // here.
        size_t at = text.find("\r\n") + 2;
        for (;;) {
            const size_t end = text.find("\r\n", at);
            ASSERT_NE(end, std::string::npos);
            const std::string line = text.substr(at, end - at);
            at = end + 2;
            // The first character is the number of bytes in the line. An empty line fails the next
            // ASSERT, since line[0] is then the terminating NUL, which isn't in the alphabet.
            const size_t n = alphabet.find(line[0]);
            ASSERT_NE(n, std::string::npos) << line;
            // '+' stands for 0, so the zero-length line ends the data; at is already past it and
            // points to what should be "end".
            if (n == 0)
                break;
            // Data goes in whole groups of three bytes, rounded up. A full line has 1 + 4 * 15 =
            // 61 characters; the last one here holds 10 bytes and has 1 + 4 * 4 = 17.
            ASSERT_EQ(line.size(), 1 + 4 * ((n + 2) / 3));
            std::string groups;
            for (size_t i = 1; i + 4 <= line.size(); i += 4) {
                unsigned group = 0;
                for (size_t k = 0; k < 4; ++k) {
                    const size_t v = alphabet.find(line[i + k]);
                    ASSERT_NE(v, std::string::npos) << line;
                    group = (group << 6) | static_cast<unsigned>(v);
                }
                for (int k = 0; k < 3; ++k)
                    groups += static_cast<char>(group >> (16 - 8 * k));
            }
            // The last group may carry fill bytes, which the length cuts off: 10 bytes come as
            // four groups, 12 bytes, of which 10 are kept.
            decoded += groups.substr(0, n);
        }
        EXPECT_TRUE(decoded == bytes);
        EXPECT_EQ(text.substr(at), "end\r\n");
    }
}

namespace {

// The lines of a text whose every line ends with CR LF.
std::vector<std::string> CrlfLinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    // Anything after the last CR LF is left out, so a text without one gives no lines at all.
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Each part's text kept apart; Open refuses part refuseOpen, Close refuses
// part refuseClose.
class PARTTEXTS : public PARTSINKS {
public:
    // The request is recorded before the refusal is decided, so opened also lists a refused part,
    // while texts gets no entry for it.
    BYTESINK* Open(int part, int total) override
    {
        opened.push_back(std::to_string(part) + "/" + std::to_string(total));
        if (part == refuseOpen)
            return nullptr;
        texts.emplace_back();
        return &texts.back();
    }
    // The byte count is recorded even when the part is refused, so closedBytes counts the calls to
    // Close, not the parts accepted.
    bool Close(int part, int, const ENCODERESULT& counts) override
    {
        closedBytes.push_back(counts.bytes);
        return part != refuseClose;
    }
    // Includes a part that was opened but never closed, with whatever was written to it.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> all;
        for (const STRINGSINK& text : texts)
            all.push_back(text.bytes);
        return all;
    }
    std::vector<std::string> opened;
    std::vector<long> closedBytes;
    // A deque keeps its elements in place when one is added at the end, so the sink pointers given
    // out by Open stay valid as later parts are opened. A vector could move them.
    std::deque<STRINGSINK> texts;
    // Parts are numbered from 1, so 0 refuses none.
    int refuseOpen = 0, refuseClose = 0;
};

// Holds copies of what the sinks collected, because EncodeParts takes the sinks by value and they
// are gone when it returns.
struct PARTRUN {
    ENCODERESULT result;
    std::vector<std::string> texts;
    std::vector<long> closedBytes;
};

// bytes in parts as plan says, the input in reads of chunk bytes; size: the
// size the encode is told (-1: that of bytes).
PARTRUN EncodeParts(EncodeFormat format, const std::string& bytes, const PARTPLAN& plan, int table = 0,
                    int size = 0, size_t chunk = SIZE_MAX, long long told = -1, PARTTEXTS sinks = {})
{
    STRINGREADER input(bytes, chunk);
    RECORDER listener;
    // Zero is written as a backquote in all uuencoded parts, so a single text to compare them with
    // must be encoded with backquote on as well.
    const int backquote = 1;
    ENCODEOPTIONS options;
    options.name = "f";
    options.mode = 0644;
    // Only a negative value stands for the real size, so a told size of 0 is passed on as it is. A
    // told size other than the real one makes the input seem to change during the encode.
    options.size = told < 0 ? static_cast<long long>(bytes.size()) : told;
    options.writeTable = &table;
    options.writeSize = &size;
    options.backquote = &backquote;
    options.xx = format == EncodeFormat::Xx;
    PARTRUN run;
    // The two uuencoded alphabets share one function and differ only by options.xx; yEnc has its
    // own.
    run.result = format == EncodeFormat::Yenc ? EncodeYencParts(input, sinks, options, plan, listener)
                                              : EncodeTextParts(input, sinks, options, plan, listener);
    run.texts = sinks.Texts();
    run.closedBytes = sinks.closedBytes;
    return run;
}

}  // namespace

TEST(Encoder, PlansParts)
{
    using Units = std::vector<long long>;
    // Each case sets either the number of parts or the lines per part and leaves the other 0.
    // Sizes round up to whole lines, so 449 bytes are 10 lines as 450 are. When a count doesn't
    // divide evenly, the first parts take one more: 10 lines in 4 parts are 3, 3, 2, 2. The last
    // case would overflow 64 bits if its lines were simply multiplied by 128.
    const struct {
        EncodeFormat format;
        long long size;
        long parts, partLines;
        // What each part holds: lines for uu and xx, bytes for yEnc.
        Units units;
    } cases[] = {
        // Lines of 45 bytes: 10 lines shared evenly, or 3 a part and the rest.
        {EncodeFormat::Uu, 450, 4, 0, {3, 3, 2, 2}},
        {EncodeFormat::Uu, 449, 0, 3, {3, 3, 3, 1}},
        {EncodeFormat::Xx, 450, 0, 5, {5, 5}},
        {EncodeFormat::Uu, 450, 1, 0, {10}},
        {EncodeFormat::Uu, 450, 0, 100, {10}},
        // No more parts than lines, and one at least.
        {EncodeFormat::Uu, 46, 5, 0, {1, 1}},
        {EncodeFormat::Uu, 0, 3, 0, {0}},
        {EncodeFormat::Uu, 0, 0, 3, {0}},
        // yEnc parts hold bytes: 128 to a line.
        {EncodeFormat::Yenc, 1000, 3, 0, {334, 333, 333}},
        {EncodeFormat::Yenc, 1000, 0, 3, {384, 384, 232}},
        {EncodeFormat::Yenc, 2, 5, 0, {1, 1}},
        {EncodeFormat::Yenc, 100, 0, 1L << 62, {100}},
    };
    for (const auto& c : cases) {
        const PARTPLAN plan = PlanParts(c.format, c.size, c.parts, c.partLines);
        Units units;
        for (int part = 1; part <= plan.total; ++part)
            units.push_back(PartUnits(plan, part));
        EXPECT_EQ(units, c.units) << EncodeFormatName(c.format) << " " << c.size << " " << c.parts << " "
                                  << c.partLines;
    }
}

// Each uu or xx part starts with "f (n/N)"; the table and the begin line go
// in the first, the zero-length line, "end" and the size line in the last,
// and the parts without their first lines are the text of one.
TEST(Encoder, UuPartsAreTheWholeTextCutAtLines)
{
    const std::string bytes = RandomBytes(45 * 4 + 7, 5);  // 5 lines
    const std::string single = Encode(bytes, false, 0, 1);
    {
        // Five lines in two parts are split 3 and 2: 3 * 45 = 135 bytes, then 45 + 7 = 52, the
        // counts checked at the end of this block.
        const PARTRUN run = EncodeParts(EncodeFormat::Uu, bytes, PlanParts(EncodeFormat::Uu, bytes.size(), 2, 0));
        ASSERT_EQ(run.texts.size(), 2u);
        const std::vector<std::string> first = CrlfLinesOf(run.texts[0]), second = CrlfLinesOf(run.texts[1]);
        ASSERT_EQ(first.size(), 5u);
        EXPECT_EQ(first[0], "f (1/2)");
        EXPECT_EQ(first[1], "begin 644 f");
        ASSERT_EQ(second.size(), 5u);
        EXPECT_EQ(second[0], "f (2/2)");
        EXPECT_EQ(second[1].size(), 61u);
        // The 7-byte line starts with "'" (32 + 7 = 39) and has three groups, 12 characters. The
        // other data lines start with 'M', so the last "'" after a line end in the single text is
        // this line; the 3 skips CR, LF and that character.
        EXPECT_EQ(second[2], "'" + single.substr(single.rfind("\r\n'") + 3, 12));
        EXPECT_EQ((std::vector<std::string>{second[3], second[4]}), (std::vector<std::string>{"`", "end"}));
        EXPECT_EQ(run.result.parts, 2);
        // Only data lines count: the part headers, the begin line, the zero-length line and "end"
        // don't.
        EXPECT_EQ(run.result.lines, 5);
        EXPECT_EQ(run.closedBytes, (std::vector<long>{135, 52}));
    }
    // Runs every mix of table and size line with five parts, with two lines a part (2, 2 and 1)
    // and with a single part. Reads of 7 bytes make the encoder gather each full line from several
    // reads.
    for (EncodeFormat format : {EncodeFormat::Uu, EncodeFormat::Xx})
        for (int table : {0, 1})
            for (int size : {0, 1})
                for (const PARTPLAN& plan : {PlanParts(format, bytes.size(), 5, 0), PlanParts(format, bytes.size(), 0, 2),
                                             PlanParts(format, bytes.size(), 1, 0)})
                    for (size_t chunk : {SIZE_MAX, size_t{7}}) {
                        SCOPED_TRACE(std::string(EncodeFormatName(format)) + " table " + std::to_string(table) +
                                     " size " + std::to_string(size) + " parts " + std::to_string(plan.total));
                        const PARTRUN run = EncodeParts(format, bytes, plan, table, size, chunk);
                        EXPECT_EQ(run.result.end, EncodeEnd::Done);
                        ASSERT_EQ(static_cast<int>(run.texts.size()), plan.total);
                        std::string joined;
                        for (size_t n = 0; n < run.texts.size(); ++n) {
                            const std::string head = "f (" + std::to_string(n + 1) + "/" + std::to_string(plan.total) + ")\r\n";
                            ASSERT_EQ(run.texts[n].substr(0, head.size()), head);
                            joined += run.texts[n].substr(head.size());
                        }
                        // The reference is encoded here and not by Encode, which has its size line
                        // switched off, while this loop needs it both ways.
                        STRINGREADER input(bytes);
                        STRINGSINK output;
                        RECORDER listener;
                        const int backquote = 1;
                        ENCODEOPTIONS options;
                        options.name = "f";
                        options.mode = 0644;
                        options.writeTable = &table;
                        options.writeSize = &size;
                        options.backquote = &backquote;
                        options.xx = format == EncodeFormat::Xx;
                        EncodeText(input, output, options, listener);
                        EXPECT_EQ(joined, output.bytes);
                    }
}

// Multi-part yEnc as the draft lays it out: each part's range, its lines
// begun afresh (a dot or a space first on the next part's first line is
// escaped, a space last on a part's last line too), its pcrc32, and the
// whole file's crc32 in the last part.
TEST(Encoder, YencPartsFollowTheDraft)
{
    std::string bytes = RandomBytes(1000, 9);
    // Parts of three lines hold 384 bytes, so index 383 is the last byte of part 1, and 384 and
    // 768 are the first of parts 2 and 3. Subtracting 42 undoes the encoder's shift, so these
    // bytes come out as a space, a dot and a space.
    bytes[383] = static_cast<char>(' ' - 42);
    bytes[384] = static_cast<char>('.' - 42);
    bytes[768] = static_cast<char>(' ' - 42);
    for (size_t chunk : {SIZE_MAX, size_t{1}, size_t{100}}) {
        const PARTPLAN plan = PlanParts(EncodeFormat::Yenc, bytes.size(), 0, 3);
        const PARTRUN run = EncodeParts(EncodeFormat::Yenc, bytes, plan, 0, 0, chunk);
        EXPECT_EQ(run.result.end, EncodeEnd::Done);
        EXPECT_EQ(run.result.bytes, 1000);
        ASSERT_EQ(run.texts.size(), 3u);
        // Ranges count from 1 and include both ends: 1 to 384, 385 to 768 and 769 to 1000.
        size_t begin = 1;
        for (unsigned part = 1; part <= 3; ++part) {
            const size_t end = part == 3 ? bytes.size() : begin + 383;
            std::string expected = YencPart("f", bytes, part, 3, begin, end);
            // The whole file's checksum is known only when all bytes have been read, so it is cut
            // from the expected end line of the earlier parts, and the CR LF lost with it is put
            // back. The leading space in the search keeps it from matching inside "pcrc32=".
            if (part < 3)
                expected = expected.substr(0, expected.rfind(" crc32=")) + "\r\n";
            EXPECT_EQ(run.texts[part - 1], expected) << part << " in reads of " << chunk;
            begin = end + 1;
        }
    }
}

// An empty input is one part: the uuencoded begin and end, a single-part
// yEnc text (a range begins at a byte).
TEST(Encoder, EmptyInputIsOnePart)
{
    // Three parts are asked for, but the plan for no bytes has one, and it still gets its "(1/1)"
    // line.
    const PARTRUN uu = EncodeParts(EncodeFormat::Uu, "", PlanParts(EncodeFormat::Uu, 0, 3, 0));
    EXPECT_EQ(uu.texts, (std::vector<std::string>{"f (1/1)\r\nbegin 644 f\r\n`\r\nend\r\n"}));
    const PARTRUN yenc = EncodeParts(EncodeFormat::Yenc, "", PlanParts(EncodeFormat::Yenc, 0, 3, 0));
    EXPECT_EQ(yenc.texts, (std::vector<std::string>{YencSingle("f", "")}));
    EXPECT_EQ(yenc.result.parts, 1);
}

// An input that gives other bytes than planned ends the part it is in,
// which is never handed over; a part the sinks refuse ends the encode.
TEST(Encoder, PartsEndAtAChangedSizeAndARefusedPart)
{
    const std::string bytes = RandomBytes(450, 2);
    for (EncodeFormat format : {EncodeFormat::Uu, EncodeFormat::Yenc}) {
        SCOPED_TRACE(EncodeFormatName(format));
        // Told 1000 bytes, the first part should hold 540 (uu) or 500 (yEnc), so the 450 given run
        // out inside it and no part is complete. Told 460 or 400, the first part is filled and the
        // mismatch shows in the second.
        const struct {
            const char* what;
            long long told;
            int refuseOpen, refuseClose;
            EncodeEnd end;
            // The parts completed and accepted by the sinks, which is what the result should
            // report.
            int parts;
        } cases[] = {
            {"fewer bytes in the middle", 1000, 0, 0, EncodeEnd::SizeChanged, 0},
            {"fewer bytes at the end", 460, 0, 0, EncodeEnd::SizeChanged, 1},
            {"more bytes", 400, 0, 0, EncodeEnd::SizeChanged, 1},
            {"second not opened", 450, 2, 0, EncodeEnd::PartRefused, 1},
            {"second not taken", 450, 0, 2, EncodeEnd::PartRefused, 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            PARTTEXTS sinks;
            sinks.refuseOpen = c.refuseOpen;
            sinks.refuseClose = c.refuseClose;
            // The sinks are moved into the call, so what they collected is read from run, not from
            // the sinks object here.
            const PARTRUN run = EncodeParts(format, bytes, PlanParts(format, c.told, 2, 0), 0, 1, SIZE_MAX, c.told,
                                            std::move(sinks));
            EXPECT_EQ(run.result.end, c.end);
            EXPECT_EQ(run.result.parts, c.parts);
            // A part that ends early or isn't opened never reaches Close. One refused by Close
            // does, and is recorded there although it isn't counted in parts, hence the one more.
            EXPECT_EQ(static_cast<int>(run.closedBytes.size()), c.parts + (c.refuseClose ? 1 : 0));
        }
    }
}
