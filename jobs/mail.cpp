// Mail, news and mailboxes.
#include "jobs/mail.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base64.h"
#include "core/names.h"
#include "core/qp.h"
#include "core/scanner.h"
#include "core/sectionstart.h"
#include "jobs/output.h"
#include "jobs/tempfile.h"
#include "log/log.h"
#include "log/messages.h"

namespace {

// A whole line is kept up to this many bytes, as a begin line is.
constexpr size_t WholeLineLimit = BeginLineLimit;

// A text part's text is written out in blocks of this size.
constexpr size_t TextBlock = 64 * 1024;

// A text part's decoded text, kept in a file of the temporary folder and
// watched for a line that may start a section. A text that fits in one
// block and holds no such line never needs the file. A failed create or
// write is kept rather than handed to the body's decoder: the text is still
// watched to its end, as its loss matters only where it holds such a line.
class TEXTPARTSINK : public BYTESINK {
public:
    ~TEXTPARTSINK()
    {
        if (fd_ >= 0)
            close(fd_);
        if (!path_.empty())
            unlink(path_.c_str());
    }
    int Write(const void* data, size_t count) override
    {
        const char* bytes = static_cast<const char*>(data);
        starts_.Add(bytes, count);
        if (error_ == 0) {
            buffer_.append(bytes, count);
            if (buffer_.size() >= TextBlock)
                Drain();
        }
        return 0;
    }
    // At the end of the body: a text that holds such a line written out and
    // its file closed; 0, or the errno of the first create, write or close
    // that failed.
    int Close()
    {
        starts_.Finish();
        if (error_ == 0 && starts_.Found())
            Drain();
        if (fd_ >= 0 && close(fd_) != 0 && error_ == 0)
            error_ = errno;
        fd_ = -1;
        return error_;
    }
    bool HoldsSectionStart() const { return starts_.Found(); }
    // The file's path, once it has been made.
    const std::string& Path() const { return path_; }

private:
    void Drain()
    {
        if (fd_ < 0) {
            fd_ = CreateTemporaryFile("zolterra-text", &path_);
            if (fd_ < 0) {
                error_ = errno;
                path_.clear();
                return;
            }
        }
        error_ = WriteWhole(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    SECTIONSTARTS starts_;
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
    std::string buffer_;
};

}  // namespace

MAILREADER::MAILREADER(const SETTINGS& settings, INPUTSTREAM* input, const std::string& path, DECODESET* set)
    : settings_(settings), input_(input), path_(path), set_(set)
{
}

bool MAILREADER::Judge(const char* line, bool begins)
{
    if (begins) {
        if (!seenLine_)
            tracker_.SectionAtStart();
        seenLine_ = true;
        assembling_ = false;
        return false;
    }
    seenLine_ = true;
    const bool starts = InputScanner(input_).StartsLine();
    const size_t length = std::strlen(line);
    const bool ends = length && line[length - 1] == '\n';
    if (assembling_ && !starts) {
        Assemble(line, length);
        if (!ends)
            return false;
        assembling_ = false;
        return Process(Assembled());
    }
    if (assembling_) {
        // The line being put together ended without its line feed (a NUL
        // hid it); a section it begins starts with this line.
        assembling_ = false;
        if (Process(Assembled())) {
            InputScanner(input_).PutBack(line, length);
            return true;
        }
    }
    if (!starts)
        return false;
    if (!ends && (tracker_.WantsWholeLines() || StartsWith(line, "begin-base64"))) {
        assembling_ = true;
        whole_.assign(line, length);
        wholeCut_ = false;
        longName_.reset();
        return false;
    }
    wholeCut_ = false;
    return Process(std::string_view(line, length));
}

// A piece of a line wanted whole. A begin-base64 line names its file by the
// rule of a begin line of any length; other lines are cut.
void MAILREADER::Assemble(const char* line, size_t length)
{
    if (longName_) {
        longName_->Add(std::string(line, length));
    } else if (whole_.size() + length <= WholeLineLimit) {
        whole_.append(line, length);
    } else if (StartsWith(whole_.c_str(), "begin-base64")) {
        whole_.append(line, length);
        const size_t start = BeginNameStart(whole_, 12);
        longName_.emplace();
        longName_->Add(whole_.substr(start));
        whole_.resize(start);
    } else {
        wholeCut_ = true;
    }
}

const std::string& MAILREADER::Assembled()
{
    if (longName_) {
        whole_ += longName_->Name();
        longName_.reset();
    }
    return whole_;
}

bool MAILREADER::Begins(std::string_view line)
{
    if (line.empty() || line[0] != 'b')
        return false;
    const std::string text(line);
    if (!IsBase64BeginLine(text.c_str()))
        return false;
    pending_ = Pending::Section;
    beginLine_ = text;
    beginCut_ = wholeCut_;
    return true;
}

bool MAILREADER::Process(std::string_view line)
{
    const bool fence = fencePending_;
    fencePending_ = false;
    const MimeLine kind = tracker_.Line(line, fence);
    LINEREADER& reader = InputScanner(input_).Reader();
    if (tracker_.FenceChanges() != fenceChanges_) {
        fenceChanges_ = tracker_.FenceChanges();
        reader.SetFences(tracker_.Fences());
    }
    if (tracker_.Mailbox() && !quoting_) {
        quoting_ = true;
        reader.SetFromQuoting(true);
    }
    if (kind == MimeLine::Text)
        return Begins(line);
    if (kind != MimeLine::PartBody)
        return false;
    const MIMEPART& part = tracker_.Part();
    if (part.partial.number) {
        set_->Partials().Collect(input_, part, tracker_.BodyTookLine() ? line : std::string_view(),
                                 tracker_.Mailbox(), path_);
        return false;
    }
    const bool named = !part.fileName.empty();
    const bool text = part.type.compare(0, 5, "text/") == 0;
    const bool base64 = part.encoding == "base64";
    const bool qp = part.encoding == "quoted-printable";
    if ((base64 || qp) && (named || !text)) {
        part_ = part;
        pending_ = base64 ? Pending::Base64Part : Pending::QpPart;
        if (tracker_.BodyTookLine())
            InputScanner(input_).PutBack(line.data(), line.size());
        return true;
    }
    if (base64 || qp) {
        ReadTextPart(tracker_.BodyTookLine() ? line : std::string_view());
        return false;
    }
    return tracker_.BodyTookLine() && Begins(line);
}

// A text part in base64 or quoted-printable without a name: its text is
// decoded into the temporary folder and, when a line of it may start a
// section, read as an input of its own, whose files go where this input's
// own would. Any other text costs the decode and logs nothing.
void MAILREADER::ReadTextPart(std::string_view firstLine)
{
    const MIMEPART& part = tracker_.Part();
    JOBLISTENER& listener = InputListener(input_);
    HOST& host = listener.Host();
    SECTIONSCANNER& scanner = InputScanner(input_);
    std::string name = path_ + ", text part " + part.section;
    if (part.message)
        name += " of message " + std::to_string(part.message);
    if (!firstLine.empty())
        scanner.PutBack(firstLine.data(), firstLine.size());
    TEXTPARTSINK text;
    const bool qp = part.encoding == "quoted-printable";
    BASE64RESULT base64;
    QPRESULT quoted;
    if (qp)
        quoted = DecodeQuotedPrintableBody(scanner, text, tracker_.Mailbox(), name, listener);
    else
        base64 = DecodeBase64Body(scanner, text, Base64Kind::Part, name, listener);
    const int error = text.Close();
    if (!text.HoldsSectionStart() || host.StopRequested())
        return;
    if (error) {
        Say(host, " ");
        Say(host, "ERROR: could not keep %s in the temporary folder: %s", name.c_str(), strerror(error));
        host.Report({FailureKind::WriteFailed, name, error, {}});
        ++textFiles_;
        textResult_.failed = true;
        return;
    }
    // A fixed output path is one file's: a text read after a file has
    // nowhere to put its own.
    if (!settings_.OutPath.empty() && set_->Files() > 0) {
        Say(host, " ");
        Say(host, "ERROR: several files in %s; use -d DIR", path_.c_str());
        host.Report({FailureKind::Other, path_, 0, "several files; use -d DIR"});
        ++textFiles_;
        textResult_.failed = true;
        return;
    }
    if (base64.skipped)
        Say(host, "Skipped %s.",
            Words("%lu characters outside base64 in %s, the first on line %lu", base64.skipped, name.c_str(),
                  base64.firstSkippedLine)
                .c_str());
    if (base64.cutShort) {
        const std::string reason = Words("base64 data of %s is cut short", name.c_str());
        Say(host, "ERROR: %s", reason.c_str());
        host.Report({FailureKind::Damaged, path_, 0, reason});
        textResult_.failed = true;
    }
    if (quoted.badEscapes)
        Say(host, "Kept %lu bad quoted-printable escapes in %s as they stand, the first on line %lu.",
            quoted.badEscapes, name.c_str(), quoted.firstBadLine);
    // The text is a set of its own, its files counted in this one's. Its
    // name keeps this input's folder, where its files go when no output
    // folder is set.
    DECODESET textSet(settings_, host, set_->Listing());
    const int busy = Log.BusyFlag;
    const DecodeResult decoded = DecodeSetInput(settings_, name.c_str(), text.Path().c_str(), host, textSet, true);
    Log.BusyFlag = busy;
    set_->Files() += textSet.Files();
    set_->Counts().Add(textSet.Counts());
    textFiles_ += textSet.Files();
    textResult_.failed |= decoded != DecodeResult::Complete && decoded != DecodeResult::BadChecksums;
    textResult_.badChecksums |= decoded == DecodeResult::BadChecksums;
    textResult_.stopped |= decoded == DecodeResult::Stopped;
}

bool MAILREADER::PassFence()
{
    HOST& host = InputListener(input_).Host();
    SECTIONSCANNER& scanner = InputScanner(input_);
    if (host.StopRequested() || !scanner.Reader().AtFence())
        return false;
    assembling_ = false;
    scanner.SetState(ScanState::Outside);
    scanner.Reader().PassFence();
    fencePending_ = true;
    return true;
}

// The extension of the type's first glob in the shared MIME database, read
// when the first part needs it; ".bin" for a type without one.
std::string MAILREADER::Extension(const std::string& type)
{
    if (!database_)
        database_ = MIMEDATABASE::Load();
    const std::string extension = database_->ExtensionOf(type);
    return extension.empty() ? ".bin" : extension;
}

// The name of a part that gives none: its section number and the extension
// of its type, and in a mailbox the message's number before them.
std::string MAILREADER::PartName()
{
    std::string name = part_.message ? "message-" + std::to_string(part_.message) + "-" : std::string();
    return name + "part-" + part_.section + Extension(part_.type);
}

SECTIONRESULT MAILREADER::Decode()
{
    SECTIONRESULT result;
    const Pending kind = pending_;
    pending_ = Pending::None;
    JOBLISTENER& listener = InputListener(input_);
    HOST& host = listener.Host();
    SECTIONSCANNER& scanner = InputScanner(input_);
    const char* inputPath = path_.c_str();

    std::string given, header;
    bool headerCut = false;
    if (kind == Pending::Section) {
        given = Base64BeginName(beginLine_);
        header = beginLine_;
        headerCut = beginCut_;
    } else if (!part_.fileName.empty()) {
        given = part_.fileName;
        header = part_.nameField;
    } else {
        given = header = PartName();
    }
    const std::string name = UsableSectionName(host, header, headerCut, given, inputPath);
    SECTIONFILE file;
    if (kind == Pending::Section)
        file.mode = BeginLineMode(beginLine_);
    if (name.empty() || !OpenSectionFile(settings_, host, input_, name, inputPath, &file)) {
        result.failed = true;
        return result;
    }
    // The name as the log quotes it.
    const std::string shown = ShownInput(given);
    Say(host, " ");
    Say(host, "Creating %s as %s", shown.c_str(), file.outputPath.c_str());
    const char* encoding = kind == Pending::QpPart ? "quoted-printable" : "base64";
    if (kind == Pending::Section)
        Say(host, "begin-base64 section of %s", inputPath);
    else if (part_.message)
        Say(host, "%s part %s of message %ld of %s", encoding, part_.section.c_str(), part_.message, inputPath);
    else
        Say(host, "%s part %s of %s", encoding, part_.section.c_str(), inputPath);

    FILESINK sink(file.output);
    listener.SetOutput(file.outputPath);
    BASE64RESULT base64;
    QPRESULT qp;
    if (kind == Pending::QpPart)
        qp = DecodeQuotedPrintableBody(scanner, sink, tracker_.Mailbox(), shown, listener);
    else
        base64 = DecodeBase64Body(scanner, sink, kind == Pending::Section ? Base64Kind::Section : Base64Kind::Part,
                                  shown, listener);
    if (SectionStopped(host, file)) {
        result.failed = true;
        result.stopped = true;
        return result;
    }

    // Why the file is partial, in the words the log used; empty when whole.
    std::string incomplete;
    auto damaged = [&](const std::string& reason) {
        Say(host, "ERROR: %s", reason.c_str());
        host.Report({FailureKind::Damaged, path_, 0, reason});
        if (incomplete.empty())
            incomplete = reason;
    };
    const int bodyWriteError = kind == Pending::QpPart ? qp.writeError : base64.writeError;
    bool writeFailed = bodyWriteError != 0;
    if (writeFailed)
        incomplete = Words("writing failed: %s", strerror(bodyWriteError));
    const int flushed = writeFailed ? 0 : FlushOutputFile(file.output);
    if (flushed != 0) {
        const int error = errno;
        if (flushed == FLUSH_CLOSE_FAILED) {
            SayCloseFailed(host, file.outputPath, error);
            incomplete = Words("closing it failed: %s", strerror(error));
        } else {
            Say(host, "ERROR: error writing to %s: %s", file.outputPath.c_str(), strerror(error));
            host.Report({FailureKind::WriteFailed, file.outputPath, error, {}});
            incomplete = Words("writing failed: %s", strerror(error));
        }
        writeFailed = true;
    }
    if (const int error = InputStreamError(input_)) {
        Say(host, "ERROR: could not read %s: %s", inputPath, strerror(error));
        host.Report({FailureKind::UnreadableInput, path_, error, {}});
        incomplete = Words("could not read %s: %s", inputPath, strerror(error));
        result.readError = true;
    } else if (writeFailed) {
        // The write failure is the reason; what the body's counts say is moot.
    } else if (kind == Pending::QpPart) {
        if (qp.badEscapes)
            Say(host, "Kept %lu bad quoted-printable escapes in %s as they stand, the first on line %lu.",
                qp.badEscapes, shown.c_str(), qp.firstBadLine);
        listener.Report(CODEEVENT{CodeMessage::LineCount, qp.lines, 0, {}, 0});
    } else {
        const std::string skipped = Words("%lu characters outside base64 in %s, the first on line %lu", base64.skipped,
                                          shown.c_str(), base64.firstSkippedLine);
        if (base64.skipped && kind == Pending::Base64Part)
            Say(host, "Skipped %s.", skipped.c_str());
        listener.Report(CODEEVENT{CodeMessage::LineCount, base64.lines, 0, {}, 0});
        if (base64.skipped && kind == Pending::Section) {
            damaged(skipped);
        }
        if (base64.cutShort) {
            damaged(Words("base64 data of %s is cut short", shown.c_str()));
        }
        if (kind == Pending::Section && !base64.terminator) {
            damaged(Words("no `====' line"));
        }
    }
    if (incomplete.empty()) {
        const long long bytes = kind == Pending::QpPart ? qp.bytes : base64.bytes;
        const unsigned crc = kind == Pending::QpPart ? qp.crc : base64.crc;
        Say(host, "Decoded %lld bytes, CRC-32 %08x.", bytes, crc);
    }
    result.failed = !FinishSectionFile(settings_, host, input_, file, incomplete, writeFailed);
    return result;
}
