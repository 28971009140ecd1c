// Mail, news and mailboxes: the MIME structure of an input followed line by
// line, and the sections the readers of plain text do not find there: MIME
// parts in base64 or quoted-printable, and begin-base64 sections in any
// text. Each is decoded into a file of its own with the steps every kind of
// section shares (jobs/section.h). A text part in base64 or quoted-printable
// without a name is not written, but its text is read for sections as an
// input of its own.
#pragma once
#include <optional>
#include <string>

#include "core/mime.h"
#include "core/names.h"
#include "jobs/input.h"
#include "jobs/inputset.h"
#include "jobs/mimedb.h"
#include "jobs/section.h"
#include "settings/settings.h"

class MAILREADER {
public:
    // set: the set the input belongs to, where the bodies of message/partial
    // parts go and the files of text parts read as inputs are counted.
    MAILREADER(const SETTINGS& settings, INPUTSTREAM* input, const std::string& path, DECODESET* set);

    // A line (or a piece of one) the scanner handed over outside a body;
    // begins: another reader's section starts with it. True when a section
    // of this reader starts here, which Decode then decodes.
    bool Line(const char* line, bool begins)
    {
        // Most lines lie in a body, where only a begin-base64 line matters.
        if (line[0] != 'b' && !begins && !assembling_ && !fencePending_ && !tracker_.WantsWholeLines())
            return false;
        return Judge(line, begins);
    }
    SECTIONRESULT Decode();
    // Once the scanner has no more lines: true when the input only ended at
    // a fence (a boundary, or the next message of a mailbox), which is then
    // let through for the next line.
    bool PassFence();
    // The files of the text parts in base64 or quoted-printable without a
    // name whose text was read as an input of its own, and what their
    // decodes came to.
    long TextFiles() const { return textFiles_; }
    const SECTIONRESULT& TextResult() const { return textResult_; }

private:
    enum class Pending { None, Section, Base64Part, QpPart };
    bool Judge(const char* line, bool begins);
    void Assemble(const char* line, size_t length);
    const std::string& Assembled();
    bool Process(std::string_view line);
    bool Begins(std::string_view line);
    void ReadTextPart(std::string_view firstLine);
    std::string PartName();
    std::string Extension(const std::string& type);

    const SETTINGS& settings_;
    INPUTSTREAM* input_;
    std::string path_;
    DECODESET* set_;
    MIMETRACKER tracker_;
    unsigned long fenceChanges_ = 0;
    bool quoting_ = false;
    bool seenLine_ = false;
    bool fencePending_ = false;
    // A line read in pieces that is wanted whole.
    bool assembling_ = false;
    std::string whole_;
    bool wholeCut_ = false;
    // The name of a begin-base64 line longer than a whole line is kept, in
    // what the name rules keep of it.
    std::optional<LONGNAME> longName_;
    Pending pending_ = Pending::None;
    std::string beginLine_;
    bool beginCut_ = false;
    MIMEPART part_;
    std::optional<MIMEDATABASE> database_;
    long textFiles_ = 0;
    SECTIONRESULT textResult_;
};
