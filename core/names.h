// How output files are named: a decoded file from the name in its begin line,
// an encoded file from its input's name.
#pragma once
#include <cstddef>
#include <string>

// The longest name the file system takes, in bytes, and the longest
// extension kept whole when a longer name is cut.
constexpr size_t MaxNameBytes = 255;
constexpr size_t MaxKeptExtension = 32;

// The longest piece of input text a log or error line quotes.
constexpr size_t MaxShownInput = 512;

// The name with every control character made '_': bytes below 0x20, 0x7F,
// and the C1 controls (U+0080 to U+009F in UTF-8, the bytes 0x80 to 0x9F in a
// name that is not UTF-8).
std::string WithoutControls(const std::string& name);
// Input text as a log line quotes it: at most MaxShownInput bytes, cut
// without splitting a UTF-8 sequence and followed by "..." when cut.
std::string ShownInput(const std::string& text);

// The name of a begin line as written: the rest of the line after the mode
// and its blanks, trailing blanks and line ends removed, control characters
// made '_'. Empty when the line has no mode or no name.
std::string BeginLineName(const std::string& line);
// The permission bits of a begin line's mode (the octal number after its
// first word: "begin", "begin-base64"), of 07777; -1 when it has none. A
// longer number keeps its last four digits.
int BeginLineMode(const std::string& line);
// The local file name for a begin-line name: control characters made '_',
// its folders (up to the last '/'
// or '\') and a leading drive dropped, kept whole up to MaxNameBytes and cut
// beyond that without splitting a UTF-8 sequence, its extension kept. Empty
// when no usable name is left ("", "." or "..").
std::string DecodedFileName(const std::string& beginName);
// The extension a launch goes by: the text after the last dot; empty without one.
std::string LaunchExtension(const std::string& name);
// The default extension of a save picker for the name: from its last dot on,
// the dot included; empty without one.
std::string PickerExtension(const std::string& name);

// The begin name of an encoded file: the input's whole leaf name.
std::string EncodedBeginName(const std::string& inPath);
// The encoded text's name for inPath: the input's leaf name with its
// format's extension (".uue") appended, in folder.
std::string EncodedOutputName(const std::string& folder, const std::string& inPath, const std::string& extension);

// Where the name starts in a line of the begin form: after its keyword (the
// first keywordLength bytes: "begin", "begin-base64"), the mode and the
// blanks around it.
size_t BeginNameStart(const std::string& line, size_t keywordLength);

// Of a name longer than any file system takes, the name rules keep its last
// component's first bytes and its extension: so much is kept of a begin
// line's name as it comes in pieces, whatever its length.
class LONGNAME {
public:
    void Add(const std::string& bytes);
    std::string Name() const { return leafCut_ ? leaf_ + tail_ : leaf_; }

private:
    static constexpr size_t KeptLeaf = 4096;
    static constexpr size_t KeptTail = 1024;
    std::string leaf_;
    bool leafCut_ = false;
    std::string tail_;
};

// The name of part (1 to total) of an encoded text named path: the part's
// number, of at least three digits and as many as total has, before the
// extension when path ends with it ("NAME.uue" gives "NAME.001.uue"),
// else after path ("NAME.001").
std::string EncodedPartName(const std::string& path, const std::string& extension, int part, int total);
