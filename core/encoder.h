// The encoders: one input into the text of one format, written to a sink.
// The uuencoded text (or the xxencoded one, its layout with another
// alphabet): the optional table block, the begin line, the data lines, the
// zero-length line, "end" and the optional size line, each ended by CR LF.
// The base64 text in the begin-base64 layout, each line ended by LF as GNU's
// writes it. The single-part yEnc text: its begin line, data lines and end
// line, each ended by CR LF.
#pragma once
#include <optional>
#include <string>

#include "core/codec.h"
#include "core/format.h"

// The formats the encoders write.
enum class EncodeFormat { Uu, Xx, Base64, Yenc };

// The format's name as the settings file and the console's --format give it:
// "uu", "xx", "base64", "yenc".
const char* EncodeFormatName(EncodeFormat format);
// The format of a name, in any case; nothing for a name of no format.
std::optional<EncodeFormat> EncodeFormatNamed(const std::string& name);
// What an encoded text's file name adds to its input's: ".uue", ".xxe",
// ".b64", ".yenc".
const char* EncodedExtension(EncodeFormat format);

struct ENCODEOPTIONS {
    std::string name;  // the begin line's name; a line end in it becomes '_'
    int mode = 0600;   // the begin line's mode (uu, xx, base64)
    // The input's size in bytes, which a yEnc text names before its data.
    long long size = 0;
    // The uuencoder's switches, read where the encoder uses them: the
    // backquote and the table before the first line, the size line after the
    // last, so that a change made while the data lines are written still
    // decides that.
    const int* writeTable = nullptr;
    const int* writeSize = nullptr;
    const int* backquote = nullptr;
    // The xxencoded alphabet in place of the uuencoded one; the table and
    // backquote switches do not apply to it.
    bool xx = false;
};

// SizeChanged: the input held more or fewer bytes than the size a yEnc text
// names (or a text in parts was planned for). PartRefused: the part sinks
// refused to open or take a part, and said why themselves.
enum class EncodeEnd { Done, ReadError, WriteError, Stopped, SizeChanged, PartRefused };

struct ENCODERESULT {
    EncodeEnd end = EncodeEnd::Done;
    long lines = 0;  // data lines, the zero-length line not counted
    long bytes = 0;
    int error = 0;   // the errno of a failed read or write
    int parts = 0;   // of a text in parts: the parts the sinks took whole
};

// A text in parts: how many, and how much of the input each holds. The
// units are data lines of 45 bytes (uu, xx) or bytes of the input (yEnc,
// whose lines hold a varying number of bytes).
struct PARTPLAN {
    int total = 1;
    long long units = 0;  // of the whole input
    long long each = 0;   // every part but the last holds this many; 0: the units shared evenly
};

// The plan for an input of size bytes: in parts parts (when parts > 0; no
// more parts than units, and one at least), else in parts of partLines data
// lines (yEnc: partLines times the 128 bytes of a line that needs no escape).
PARTPLAN PlanParts(EncodeFormat format, long long size, long parts, long partLines);
// The units of part (1 to plan.total).
long long PartUnits(const PARTPLAN& plan, int part);

// Where the parts of a text go, one sink a part.
class PARTSINKS {
public:
    virtual ~PARTSINKS() = default;
    // The sink of part (1 to total), before anything of it is written;
    // nullptr ends the encode.
    virtual BYTESINK* Open(int part, int total) = 0;
    // The part's whole text has been handed to its sink; counts are the
    // part's own. False ends the encode.
    virtual bool Close(int part, int total, const ENCODERESULT& counts) = 0;
};

// Each writes the whole text; stops early, without what follows, at the
// first failed read or write or the user's stop. Everything written has
// been handed to the sink when it returns.
// The uuencoded or xxencoded text.
ENCODERESULT EncodeText(BYTEREADER& input, BYTESINK& output, const ENCODEOPTIONS& options,
                        CODELISTENER& listener);
// "begin-base64 MODE NAME", lines of 60 characters (45 bytes), the last one
// padded with '=', and "====".
ENCODERESULT EncodeBase64Text(BYTEREADER& input, BYTESINK& output, const ENCODEOPTIONS& options,
                              CODELISTENER& listener);
// "=ybegin line=128 size=SIZE name=NAME", lines of 128 characters (129 when
// the last is escaped), "=yend size=SIZE crc32=xxxxxxxx". Escaped: NUL, LF,
// CR and '=' anywhere; TAB and space first or last on a line, '.' first.
ENCODERESULT EncodeYencText(BYTEREADER& input, BYTESINK& output, const ENCODEOPTIONS& options,
                            CODELISTENER& listener);

// The texts in parts, each part a text of its own. The input holds
// options.size bytes.
// uu, xx: each part starts with the line "NAME (n/N)"; the table block
// and the begin line go only in the first, the zero-length line, "end" and
// the size line only in the last; the data lines are cut as the plan says,
// so that the parts' data lines together are the text of EncodeText.
ENCODERESULT EncodeTextParts(BYTEREADER& input, PARTSINKS& parts, const ENCODEOPTIONS& options,
                             const PARTPLAN& plan, CODELISTENER& listener);
// Multi-part yEnc: "=ybegin part=n total=N line=128 size=SIZE name=NAME",
// "=ypart begin=B end=E" (counted from 1, both included), the part's lines,
// "=yend size=PARTSIZE part=n pcrc32=xxxxxxxx", with " crc32=xxxxxxxx" of
// the whole input in the last part. An empty input is one single-part text.
ENCODERESULT EncodeYencParts(BYTEREADER& input, PARTSINKS& parts, const ENCODEOPTIONS& options,
                             const PARTPLAN& plan, CODELISTENER& listener);
