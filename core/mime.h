// What a mail reader needs of MIME, over lines: header blocks, the fields
// that say what a part is and what it is called (parameters with their RFC
// 2231 continuations and charsets, RFC 2047 encoded words), the nesting of
// multiparts and messages with their section numbers, and the messages of
// a mailbox.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/lines.h"

// bytes in the named charset as UTF-8. utf-8, us-ascii, iso-8859-1 (and
// latin-1) and windows-1252 are known; us-ascii and iso-8859-1 are read as
// windows-1252, their common superset in mail. Bytes of any other charset
// are kept where they are UTF-8 already; in UTF-8 (named or not) a byte
// that forms no sequence is read as windows-1252.
std::string ToUtf8(std::string_view bytes, std::string_view charset);

// A header text with its RFC 2047 encoded words ("=?charset?B?...?=",
// "=?charset?Q?...?=") decoded to UTF-8; blanks between two encoded words
// go, a word that cannot be decoded stays as it stands.
std::string DecodeEncodedWords(std::string_view text);

// A structured field's value (Content-Type, Content-Disposition): the
// value before its parameters, lower case, and the parameters by their
// lower-case names. A parameter given as RFC 2231 continuations is joined,
// and one with a charset is decoded to UTF-8.
struct MIMEFIELD {
    std::string value;
    std::map<std::string, std::string> params;
};
MIMEFIELD ParseMimeField(std::string_view text);

// The file name a part gives: Content-Disposition's filename, else
// Content-Type's name, its encoded words decoded, control characters made
// '_'; empty when it gives none.
std::string PartFileName(const MIMEFIELD& disposition, const MIMEFIELD& type);

// What the Content-Type of a message/partial part says (RFC 2046): the
// message it is a piece of (id), which piece (number, from 1) and how many
// there are (total; 0 where the part does not say, as only the last must).
struct MIMEPARTIAL {
    std::string id;
    unsigned long number = 0;
    unsigned long total = 0;
};
// The largest number or total a piece is taken with: more pieces than this
// are no message anyone split, and each missing one is named in the log.
constexpr unsigned long MaxPartialNumber = 10000;
// False when the field names no usable piece: no id, a number or total that
// is not a number from 1 to MaxPartialNumber, or a total below the number.
bool ReadPartial(const MIMEFIELD& type, MIMEPARTIAL* partial);

// A piece's own header block is kept up to this many bytes; fields past it
// are left out of the rebuilt message.
constexpr size_t HeaderBlockLimit = 256 * 1024;
// The length of the header block that starts text: its field lines and
// their continuations, up to the line that is neither (the empty line that
// ends the block, or the body's first line). A last line without its line
// end belongs to the block only when the text ends there (atEnd).
size_t HeaderBlockEnd(std::string_view text, bool atEnd);
// The header block of a message rebuilt from its pieces (RFC 2046): the
// fields of the first piece's own block (outer) but its Content-*,
// Subject, Message-ID, Encrypted and MIME-Version, in order, then those
// fields of the enclosed message's block (enclosed), in order; each field
// with its continuation lines, every line with a line end.
std::string MergePartialHeaders(std::string_view outer, std::string_view enclosed);

// One part of a message whose body follows its headers.
struct MIMEPART {
    // The MIME section number: "1" for the body of a message that is not
    // multipart, "1.2" for the second part of its first part.
    std::string section;
    // The message's number in a mailbox, from 1; 0 outside a mailbox.
    long message = 0;
    // The content type, lower case ("text/plain" when none is given).
    std::string type;
    // The transfer encoding, lower case; empty when none is given.
    std::string encoding;
    // The part's file name (PartFileName), and the header field that gave
    // it, for reports.
    std::string fileName;
    std::string nameField;
    // A message/partial part that ReadPartial takes: what it says, and its
    // header block as read (up to HeaderBlockLimit, without the empty line
    // that ended it). number is 0 for any other part.
    MIMEPARTIAL partial;
    std::string headers;
};

enum class MimeLine {
    Text,      // a line of a body, a preamble, an epilogue or plain text
    Header,    // a line of a header block
    PartBody,  // the end of a part's header block: its body follows
    Boundary,  // a boundary line
    Message,   // the "From " line that starts a mailbox's message
};

class MIMETRACKER {
public:
    // The next line of the input with its line end: whole while
    // WantsWholeLines, else at least the start of it. fence: the line is
    // one the reader's fences (Fences) ended the input at.
    MimeLine Line(std::string_view line, bool fence);
    // The part whose body follows, after PartBody.
    const MIMEPART& Part() const { return part_; }
    // After PartBody: the line itself is the body's first, as no empty
    // line ended the header block.
    bool BodyTookLine() const { return bodyLine_; }
    // The lines that end the current body: the boundaries of every open
    // multipart and, in a mailbox, the "From " line of the next message.
    std::vector<FENCE> Fences() const;
    // Counts the changes of Fences.
    unsigned long FenceChanges() const { return fenceChanges_; }
    // Header lines, and the input's first line, are judged whole.
    bool WantsWholeLines() const { return state_ == State::Start || state_ == State::Headers; }
    bool Mailbox() const { return mailbox_; }
    // A section of another reader took the line at the start of the input:
    // the input is plain text.
    void SectionAtStart();

private:
    enum class State { Start, Headers, Body, Preamble, Epilogue };
    // The entity whose header block is read: the section its body gets
    // when it is a leaf, the prefix of its parts' sections when it is a
    // multipart, and its type when none is given.
    struct ENTITY {
        std::string section;
        std::string prefix;
        std::string defaultType;
        // How many multiparts and messages enclose it.
        int depth = 0;
    };
    struct MULTIPART {
        std::string boundary;
        std::string prefix;
        int depth = 0;
        long parts = 0;
        bool digest = false;
    };

    void StartMessage(const std::string& prefix, int depth);
    void StartHeaders(const ENTITY& entity);
    void EndField();
    MimeLine EndHeaders();
    MimeLine FenceLine(std::string_view line);
    void Pop(size_t keep);

    State state_ = State::Start;
    bool mailbox_ = false;
    long message_ = 0;
    std::vector<MULTIPART> open_;
    ENTITY entity_;
    std::string field_;
    MIMEFIELD type_;
    bool typeGiven_ = false;
    MIMEFIELD disposition_;
    std::string typeField_;
    std::string dispositionField_;
    std::string encoding_;
    // The lines of the header block read so far, for a message/partial part.
    std::string block_;
    MIMEPART part_;
    bool bodyLine_ = false;
    unsigned long fenceChanges_ = 0;
};
