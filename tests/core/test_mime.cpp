// MIME: charsets, encoded words, structured fields with RFC 2231
// parameters, file names, and the tracker's view of nested messages and
// mailboxes, with the line reader's fences set as the tracker asks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/coretest.h"
#include "core/lines.h"
#include "core/mime.h"

namespace {

using Lines = std::vector<std::string>;
using PARAMS = std::vector<std::pair<std::string, std::string>>;

// What the tracker says of each line of the text, one entry per event:
// "part SECTION TYPE ENCODING NAME", "boundary", "message N"; the reader's
// fences follow the tracker's, as the mail reader sets them.
Lines Track(const std::string& text, size_t chunk = 64 * 1024)
{
    STRINGSOURCE source(text, chunk);
    LINEREADER reader(source);
    MIMETRACKER tracker;
    Lines events;
    unsigned long changes = 0;
    bool fence = false;
    bool quoting = false;
    char piece[4096];
    for (;;) {
        std::string line;
        size_t got;
        while ((got = reader.ReadPiece(piece, sizeof piece)) != 0) {
            line.append(piece, got);
            if (line.back() == '\n')
                break;
        }
        if (line.empty()) {
            if (!reader.AtFence())
                break;
            reader.PassFence();
            fence = true;
            continue;
        }
        const MimeLine kind = tracker.Line(line, fence);
        fence = false;
        if (tracker.FenceChanges() != changes) {
            changes = tracker.FenceChanges();
            reader.SetFences(tracker.Fences());
        }
        if (tracker.Mailbox() && !quoting) {
            quoting = true;
            reader.SetFromQuoting(true);
        }
        const MIMEPART& p = tracker.Part();
        if (kind == MimeLine::PartBody)
            events.push_back("part " + p.section + " " + p.type + " " + p.encoding + " " + p.fileName +
                             (p.message ? " #" + std::to_string(p.message) : "") +
                             (p.partial.number ? " piece " + p.partial.id + " " + std::to_string(p.partial.number) +
                                                     "/" + std::to_string(p.partial.total)
                                               : "") +
                             (tracker.BodyTookLine() ? " (with its line)" : ""));
        else if (kind == MimeLine::Boundary)
            events.push_back("boundary");
        else if (kind == MimeLine::Message)
            events.push_back("message");
    }
    return events;
}

}  // namespace

TEST(Mime, CharsetsToUtf8)
{
    struct Case {
        std::string bytes;
        const char* charset;
        std::string utf8;
    } cases[] = {
        {"caf\xC3\xA9", "utf-8", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "UTF-8", "caf\xC3\xA9"},
        {"caf\xE9", "iso-8859-1", "caf\xC3\xA9"},
        {"caf\xE9", "Latin1", "caf\xC3\xA9"},
        {"caf\xE9", "latin-1", "caf\xC3\xA9"},
        // windows-1252's own characters, which mail labelled iso-8859-1
        // carries too.
        {"\x80 \x96 \x9F", "windows-1252", "\xE2\x82\xAC \xE2\x80\x93 \xC5\xB8"},
        {"\x93q\x94", "iso-8859-1", "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {"\x81", "cp1252", "\xC2\x81"},
        {"abc", "us-ascii", "abc"},
        {"\xE9t\xE9", "us-ascii", "\xC3\xA9t\xC3\xA9"},
        // Any other charset: UTF-8 stays, other bytes are read as windows-1252.
        {"\xC3\xA9", "koi8-r", "\xC3\xA9"},
        {"\xE9", "koi8-r", "\xC3\xA9"},
        {"\xE9\xC3\xA9", "utf-8", "\xC3\xA9\xC3\xA9"},
        {"\xED\xA0\x80", "utf-8", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // no surrogates
        {"\xC0\xAF", "", "\xC3\x80\xC2\xAF"},                    // no overlong forms
        {"\xF0\x9F\x98\x80", "", "\xF0\x9F\x98\x80"},
        {"\xE9", "utf-8*en", "\xC3\xA9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUtf8(c.bytes, c.charset), c.utf8) << c.charset << " " << c.bytes;
}

TEST(Mime, EncodedWords)
{
    struct Case {
        const char* text;
        std::string decoded;
    } cases[] = {
        {"plain", "plain"},
        {"=?utf-8?B?Y2Fmw6kudHh0?=", "caf\xC3\xA9.txt"},
        {"=?ISO-8859-1?Q?caf=E9_au_lait.txt?=", "caf\xC3\xA9 au lait.txt"},
        {"=?iso-8859-1?q?caf=e9?=", "caf\xC3\xA9"},
        {"a =?utf-8?Q?b?= c", "a b c"},
        // Blanks between two encoded words go, folding included.
        {"=?utf-8?Q?a?= =?utf-8?Q?b?=", "ab"},
        {"=?utf-8?Q?a?=\r\n\t=?utf-8?Q?b?=", "ab"},
        {"=?utf-8?Q?a?= b", "a b"},
        // A character split between two words of one charset.
        {"=?utf-8?B?w6k=?= =?utf-8?B?w6k=?=", "\xC3\xA9\xC3\xA9"},
        {"=?utf-8?Q?=C3?= =?utf-8?Q?=A9?=", "\xC3\xA9"},
        {"=?iso-8859-1?Q?=E9?= =?utf-8?Q?=C3=A9?=", "\xC3\xA9\xC3\xA9"},
        {"=?utf-8*fr?Q?=C3=A9?=", "\xC3\xA9"},
        // What cannot be read stands as it is.
        {"=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
        {"=?utf-8?Q?abc", "=?utf-8?Q?abc"},
        {"=??Q?abc?=", "=??Q?abc?="},
        {"100% =?", "100% =?"},
        {"raw caf\xE9", "raw caf\xC3\xA9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeEncodedWords(c.text), c.decoded) << c.text;
}

TEST(Mime, FieldsAndTheirParameters)
{
    struct Case {
        const char* text;
        std::string value;
        PARAMS params;
    } cases[] = {
        {" Text/Plain; Charset=\"UTF-8\"", "text/plain", {{"charset", "UTF-8"}}},
        {"multipart/mixed; boundary=\"==a b==\"", "multipart/mixed", {{"boundary", "==a b=="}}},
        {"multipart/mixed;\r\n boundary=simple", "multipart/mixed", {{"boundary", "simple"}}},
        {"attachment; filename=\"a \\\"q\\\" \\\\ b.txt\"", "attachment", {{"filename", "a \"q\" \\ b.txt"}}},
        {"attachment; filename=\"C:\\dir\\x.txt\"", "attachment", {{"filename", "C:\\dir\\x.txt"}}},
        {"text/plain (a comment); name=x (another)", "text/plain", {{"name", "x"}}},
        {"inline; ; filename=a; junk", "inline", {{"filename", "a"}}},
        // RFC 2231: a charset, continuations, and both together.
        {"attachment; filename*=utf-8''caf%C3%A9%20x.txt", "attachment", {{"filename", "caf\xC3\xA9 x.txt"}}},
        {"attachment; filename*=iso-8859-1'fr'caf%E9", "attachment", {{"filename", "caf\xC3\xA9"}}},
        {"attachment; filename*0=\"long \"; filename*1=name; filename*2=\".txt\"", "attachment",
         {{"filename", "long name.txt"}}},
        {"attachment; filename*1*=%A9.txt; filename*0*=utf-8''caf%C3", "attachment",
         {{"filename", "caf\xC3\xA9.txt"}}},
        {"attachment; filename*0*=utf-8''a%20; filename*1=\"b%20c\"", "attachment", {{"filename", "a b%20c"}}},
        // A gap ends the continuations; without the first there is none.
        {"attachment; filename*0=a; filename*2=c", "attachment", {{"filename", "a"}}},
        {"attachment; filename*1=b", "attachment", {}},
        // The extended value wins over the plain one.
        {"attachment; filename=\"plain.txt\"; filename*=utf-8''ext.txt", "attachment",
         {{"filename", "ext.txt"}}},
        {"attachment; filename*=utf-8''ext.txt; filename=\"plain.txt\"", "attachment",
         {{"filename", "ext.txt"}}},
        {"attachment; filename*=utf-8''100%", "attachment", {{"filename", "100%"}}},
    };
    for (const Case& c : cases) {
        const MIMEFIELD field = ParseMimeField(c.text);
        EXPECT_EQ(field.value, c.value) << c.text;
        const PARAMS params(field.params.begin(), field.params.end());
        EXPECT_EQ(params, c.params) << c.text;
    }
}

TEST(Mime, PartFileNames)
{
    struct Case {
        const char* disposition;
        const char* type;
        std::string name;
    } cases[] = {
        {"attachment; filename=a.txt", "text/plain; name=b.txt", "a.txt"},
        {"attachment", "application/pdf; name=b.pdf", "b.pdf"},
        {"attachment; filename=\"\"", "application/pdf; name=b.pdf", "b.pdf"},
        {"inline", "image/png", ""},
        {"attachment; filename=\"=?utf-8?B?w6l0w6kucG5n?=\"", "image/png", "\xC3\xA9t\xC3\xA9.png"},
        {"attachment; filename=\"tab\there\"", "text/plain", "tab_here"},
        {"attachment; filename*=utf-8''a%0Ab", "text/plain", "a_b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartFileName(ParseMimeField(c.disposition), ParseMimeField(c.type)), c.name) << c.disposition;
}

TEST(Mime, TrackerFollowsPartsMessagesAndMailboxes)
{
    const std::string mixed =
        "From: a@example.org\n"
        "Subject: x\n"
        "MIME-Version: 1.0\n"
        "Content-Type: multipart/mixed;\n"
        "  boundary=\"outer\"\n"
        "\n"
        "preamble\n"
        "--outer\n"
        "Content-Type: multipart/alternative; boundary=inner\n"
        "\n"
        "--inner\n"
        "\n"
        "plain\n"
        "--inner\n"
        "Content-Type: text/html\n"
        "\n"
        "<p>html</p>\n"
        "--inner--\n"
        "inner epilogue\n"
        "--outer\n"
        "Content-Type: Application/PDF; name=\"a.pdf\"\n"
        "Content-Transfer-Encoding: BASE64\n"
        "\n"
        "QUJD\n"
        "--outer\n"
        "Content-Type: message/rfc822\n"
        "\n"
        "Subject: inner\n"
        "Content-Type: multipart/mixed; boundary=\"deep\"\n"
        "\n"
        "--deep\n"
        "Content-Type: image/png\n"
        "Content-Disposition: attachment; filename=\"b.png\"\n"
        "Content-Transfer-Encoding: base64\n"
        "\n"
        "QUJD\n"
        "--deep\n"
        "Content-Type: text/plain\n"
        "\n"
        "deep text\n"
        "--outer\n"
        "Content-Type: message/rfc822\n"
        "\n"
        "Subject: single\n"
        "\n"
        "single body\n"
        "--outer--\n"
        "epilogue\n";
    EXPECT_EQ(Track(mixed), (Lines{"boundary", "boundary", "part 1.1 text/plain  ", "boundary",
                                   "part 1.2 text/html  ", "boundary", "boundary",
                                   "part 2 application/pdf base64 a.pdf", "boundary", "boundary",
                                   "part 3.1 image/png base64 b.png", "boundary", "part 3.2 text/plain  ",
                                   "boundary", "part 4.1 text/plain  ", "boundary"}));
    EXPECT_EQ(Track(mixed, 3), Track(mixed));

    // A message that is no multipart is section 1; one without a MIME
    // header is plain text; a text that starts with no header has no
    // parts at all.
    EXPECT_EQ(Track("Subject: x\nContent-Transfer-Encoding: base64\nContent-Type: image/gif\n\nR0lG\n"),
              (Lines{"part 1 image/gif base64 "}));
    EXPECT_EQ(Track("Subject: x\n\nbody\n"), (Lines{"part 1 text/plain  "}));
    EXPECT_EQ(Track("hello\nContent-Type: image/gif\n\n"), (Lines{}));
    // A header block that lacks its empty line: the line that ends it is
    // the body's first.
    EXPECT_EQ(Track("Content-Type: image/gif\nContent-Transfer-Encoding: base64\nR0lG\n"),
              (Lines{"part 1 image/gif base64  (with its line)"}));
    // A multipart without a boundary is read as text; a digest's parts are
    // messages unless they say otherwise.
    EXPECT_EQ(Track("Content-Type: multipart/mixed\n\n--x\n"), (Lines{"part 1 text/plain  "}));
    EXPECT_EQ(Track("Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: one\n\nbody\n"
                    "--d\nContent-Type: text/plain\n\nnote\n--d--\n"),
              (Lines{"boundary", "part 1.1 text/plain  ", "boundary", "part 2 text/plain  ", "boundary"}));
    // An encoded message is a part of its own.
    EXPECT_EQ(Track("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n"
                    "Content-Transfer-Encoding: base64\n\nU3ViamVjdA==\n--b--\n"),
              (Lines{"boundary", "part 1 message/rfc822 base64 ", "boundary"}));
    // A boundary that closes an outer multipart closes the inner one too;
    // a line that only starts like a boundary is text.
    EXPECT_EQ(Track("Content-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: multipart/mixed; "
                    "boundary=i\n\n--i\n\ntext\n--ix\n--o\n\nnext\n--o--\n"),
              (Lines{"boundary", "boundary", "part 1.1 text/plain  ", "boundary", "part 2 text/plain  ",
                     "boundary"}));
}

TEST(Mime, TrackerReadsMailboxes)
{
    const std::string box =
        "From a@example.org Mon Jan  1 00:00:00 2024\n"
        "Subject: one\n"
        "\n"
        ">From the body\n"
        "\n"
        "From b@example.org Mon Jan  1 00:00:01 2024\n"
        "Content-Type: multipart/mixed; boundary=b\n"
        "\n"
        "--b\n"
        "Content-Type: application/zip; name=z.zip\n"
        "Content-Transfer-Encoding: base64\n"
        "\n"
        "UEsD\n"
        "From c@example.org Mon Jan  1 00:00:02 2024\n"
        "\n"
        "no headers\n";
    EXPECT_EQ(Track(box), (Lines{"message", "part 1 text/plain   #1", "message", "boundary",
                                 "part 1 application/zip base64 z.zip #2", "message", "part 1 text/plain   #3"}));
    EXPECT_EQ(Track(box, 2), Track(box));
}

TEST(Mime, NestingBeyondItsLimitIsText)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "Content-Type: message/rfc822\n\n";
    text += "Content-Type: image/gif\nContent-Transfer-Encoding: base64\n\nR0lG\n";
    std::string section = "1";
    for (int i = 0; i < 64; ++i)
        section += ".1";
    EXPECT_EQ(Track(text), (Lines{"part " + section + " text/plain  "}));

    std::string nested;
    for (int i = 0; i < 100; ++i)
        nested += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n--b" + std::to_string(i) + "\n";
    nested += "Content-Type: image/gif\n\nR0lG\n";
    const Lines events = Track(nested);
    ASSERT_EQ(events.size(), 65u);
    EXPECT_EQ(events.back(), "part 1" + section.substr(3) + " text/plain  ");
}

TEST(Mime, PiecesOfAPartialMessage)
{
    struct Case {
        const char* type;
        bool usable;
        MIMEPARTIAL partial;
    } cases[] = {
        {"message/partial; id=\"abc@example.org\"; number=2; total=3", true, {"abc@example.org", 2, 3}},
        {"Message/Partial; ID=k7; Number=\"1\"", true, {"k7", 1, 0}},
        {"message/partial; number=3; total=3; id=\"<a b>\"", true, {"<a b>", 3, 3}},
        {"message/partial; id=x; number=007; total=10000", true, {"x", 7, 10000}},
        {"message/partial; id=x; number=1 (first); total=1", true, {"x", 1, 1}},
        // The id is compared as it stands: case and blanks count.
        {"message/partial; id=\" Ab \"; number=1", true, {" Ab ", 1, 0}},
        {"message/partial; number=1; total=2", false, {}},
        {"message/partial; id=\"\"; number=1", false, {}},
        {"message/partial; id=x", false, {}},
        {"message/partial; id=x; number=0", false, {}},
        {"message/partial; id=x; number=-1", false, {}},
        {"message/partial; id=x; number=2a", false, {}},
        {"message/partial; id=x; number=10001", false, {}},
        {"message/partial; id=x; number=99999999999999999999", false, {}},
        {"message/partial; id=x; number=3; total=2", false, {}},
        {"message/partial; id=x; number=1; total=", false, {}},
        {"message/partial; id=x; number=1; total=many", false, {}},
        {"message/rfc822; id=x; number=1; total=1", false, {}},
    };
    for (const Case& c : cases) {
        MIMEPARTIAL partial;
        ASSERT_EQ(ReadPartial(ParseMimeField(c.type), &partial), c.usable) << c.type;
        if (!c.usable)
            continue;
        EXPECT_EQ(partial.id, c.partial.id) << c.type;
        EXPECT_EQ(partial.number, c.partial.number) << c.type;
        EXPECT_EQ(partial.total, c.partial.total) << c.type;
    }
}

TEST(Mime, HeadersOfAMessageRebuiltFromItsPieces)
{
    struct Block {
        const char* text;
        bool atEnd;
        size_t length;
    } blocks[] = {
        {"A: 1\nB: 2\n\nbody\n", false, 10},
        {"A: 1\r\n folded\r\n\r\nbody", false, 15},
        {"A: 1\nnot a field\n", false, 5},
        {"\nbody\n", false, 0},
        {"body\n", false, 0},
        {"A: 1\nB: cut", false, 5},
        {"A: 1\nB: cut", true, 11},
        {"A: 1\n   \nB: 2\n\n", false, 14},
    };
    for (const Block& b : blocks)
        EXPECT_EQ(HeaderBlockEnd(b.text, b.atEnd), b.length) << b.text;

    struct Case {
        const char* outer;
        const char* enclosed;
        std::string merged;
    } cases[] = {
        // RFC 2046's example: the first piece's own fields but its Content-*,
        // Subject, Message-ID, Encrypted and MIME-Version, then those of
        // the enclosed message, each list in its order.
        {"From: Bill@host.com\nTo: joe@otherhost.com\nDate: Fri, 26 Mar 1993 12:59:38 -0500 (EST)\n"
         "Subject: Audio mail (part 1 of 2)\nMessage-ID: <id1@host.com>\nMIME-Version: 1.0\n"
         "Content-type: message/partial; id=\"ABC@host.com\";\n number=1; total=2\n",
         "Message-ID: <id1@host.com>\nMIME-Version: 1.0\nSubject: Audio mail\nX-Weird: dropped\n"
         "Content-type: audio/basic\nContent-transfer-encoding: base64\n",
         "From: Bill@host.com\nTo: joe@otherhost.com\nDate: Fri, 26 Mar 1993 12:59:38 -0500 (EST)\n"
         "Message-ID: <id1@host.com>\nMIME-Version: 1.0\nSubject: Audio mail\n"
         "Content-type: audio/basic\nContent-transfer-encoding: base64\n"},
        // Names in any case; continuations go with their field; line ends
        // stay, and a last line gets one.
        {"X-A: 1\r\n  more\r\nCONTENT-TYPE: message/partial;\r\n\tid=x; number=1\r\nencrypted: no\r\n",
         "content-disposition: attachment;\n filename=a.bin\nReceived: by x\n  folded\nENCRYPTED: pem",
         "X-A: 1\r\n  more\r\ncontent-disposition: attachment;\n filename=a.bin\nENCRYPTED: pem\n"},
        // A continuation with no field before it is no field's.
        {"  stray\nTo: b\n", "", "To: b\n"},
        {"", "  stray\nContent-Type: text/plain\n", "Content-Type: text/plain\n"},
        // Content- alone is a field of that family; Contents is not.
        {"Contents: outer\nContent-: x\n", "Contents: inner\n", "Contents: outer\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergePartialHeaders(c.outer, c.enclosed), c.merged) << c.outer;
}

TEST(Mime, TrackerFindsPiecesAndKeepsTheirHeaders)
{
    const std::string box =
        "From a@example.org Mon Jan  1 00:00:00 2024\n"
        "From: a@example.org\n"
        "Subject: big (1/2)\n"
        "Content-Type: message/partial;\n"
        "  id=\"p@example.org\"; number=1\n"
        "\n"
        "Content-Type: application/zip\n"
        "\n"
        "From b@example.org Mon Jan  1 00:00:01 2024\n"
        "Content-Type: multipart/mixed; boundary=b\n"
        "\n"
        "--b\n"
        "Content-Type: message/partial; id=\"p@example.org\"; number=2; total=2\n"
        "UEsD\n"
        "--b\n"
        "Content-Type: message/partial; id=q; number=3; total=2\n"
        "\n"
        "--b--\n";
    EXPECT_EQ(Track(box), (Lines{"message", "part 1 message/partial   #1 piece p@example.org 1/0", "message",
                                 "boundary", "part 1 message/partial   #2 piece p@example.org 2/2 (with its line)",
                                 "boundary", "part 2 message/partial   #2", "boundary"}));
    EXPECT_EQ(Track(box, 3), Track(box));

    MIMETRACKER tracker;
    std::vector<std::string> blocks;
    for (size_t at = 0; at < box.size();) {
        const size_t end = box.find('\n', at) + 1;
        // The mailbox's first line starts it; the later ones are fences.
        const bool fence = at > 0 && (box.compare(at, 5, "From ") == 0 || box[at] == '-');
        if (tracker.Line(box.substr(at, end - at), fence)
            == MimeLine::PartBody)
            blocks.push_back(tracker.Part().headers);
        at = end;
    }
    EXPECT_EQ(blocks, (Lines{"From: a@example.org\nSubject: big (1/2)\nContent-Type: message/partial;\n"
                             "  id=\"p@example.org\"; number=1\n",
                             "Content-Type: message/partial; id=\"p@example.org\"; number=2; total=2\n", ""}));
}
