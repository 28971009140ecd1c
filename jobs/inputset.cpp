// Decoding a set of inputs: the parts of a file joined across them in any
// order, by their numbering, through one hidden spill file.
#include "jobs/inputset.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/body.h"
#include "core/parts.h"
#include "core/scanner.h"
#include "jobs/ahead.h"
#include "jobs/output.h"
#include "jobs/tempfile.h"
#include "log/log.h"
#include "log/messages.h"

namespace {

// A part of a file as it was decoded: where its bytes lie (in the output,
// or in the spill file until the parts before it are there), and whether
// every line of it checked.
struct SETPART {
    // 0 where no numbering gives it.
    unsigned long number = 0;
    bool spilled = false;
    uint64_t offset = 0;
    uint64_t length = 0;
    bool badChecksums = false;
    // Why the part cannot be taken as whole: lines that lost characters,
    // skipped text that may have held data, a read error, no end line.
    std::string damage;
    std::string from;
    bool Good() const { return !badChecksums && damage.empty(); }
};

// A file whose parts are joined in the set. Until its part with the begin
// line comes, it has no output and its parts wait in the spill file.
struct SETFILE {
    bool opened = false;
    OPENSECTION open;
    std::string stem;
    bool numbered = false;
    unsigned long total = 0;
    std::vector<SETPART> parts;
    // The number the output waits for (numbered files).
    unsigned long next = 1;
    unsigned long lastNumber = 0;
    uint64_t written = 0;
    uint16_t sum = 0;
    // Known while the output holds the bytes in the order they were summed.
    bool sumKnown = true;
    bool ended = false;
    bool lastRanOut = false;
    std::string lastFrom;
    // Why the file is partial, in the words the log used; empty while it
    // may still be whole.
    std::string incomplete;
    bool writeFailed = false;
    bool badChecksums = false;
    bool hasSizeLine = false;
    long sizeLine = 0;
    bool sizeLooked = false;
    bool sequential = false;
    // The numbers of the first `counted` parts, kept so that whether parts
    // are missing, which the set asks at every data line outside a body,
    // costs only the parts added since (parts are only ever appended).
    mutable std::vector<bool> seen;
    mutable size_t counted = 0;
    mutable unsigned long distinct = 0;
    mutable unsigned long highest = 0;

    void Incomplete(const std::string& why)
    {
        if (incomplete.empty())
            incomplete = why;
    }
    void WriteFailed(int error)
    {
        writeFailed = true;
        Incomplete(Words("writing failed: %s", strerror(error)));
    }
};

// What a part's body says against it.
std::string BodyDamage(const BODYRESULT& body, bool skippedData)
{
    if (body.disagreeingRuns)
        return Words("lines do not agree with their length characters");
    if (skippedData)
        return Words("text between parts that may have been data was skipped");
    return std::string();
}

bool IsSubjectLine(const char* line)
{
    return (line[0] == 'S' || line[0] == 's') && strncasecmp(line, "Subject:", 8) == 0;
}

}  // namespace

struct DECODESET::STATE {
    STATE(const SETTINGS& s, HOST& h, std::vector<LISTEDFILE>* l) : settings(s), host(h), listing(l), partials(s, l) {}

    const SETTINGS& settings;
    HOST& host;
    std::vector<LISTEDFILE>* listing;
    INPUTSTREAM* input = nullptr;
    std::string path;
    std::unique_ptr<YENCFILES> yenc;
    PARTIALMESSAGES partials;
    long files = 0;
    FILECOUNTS counts;
    bool finished = false;
    std::vector<std::unique_ptr<SETFILE>> setFiles;
    // The file most recently given a part: where a part that names no file
    // goes.
    SETFILE* recent = nullptr;
    OPENSECTION slot;
    // The nearest numbering before the next part of this input.
    PARTEVIDENCE evidence;
    bool subjectPending = false;
    std::string subject;
    // Looked at for every line outside a section.
    const ALPHABET& uu = UuAlphabet();
    const ALPHABET& xx = XxAlphabet();
    SPILL spill;
    std::shared_ptr<HELDFOLDER> folder;
    std::string folderPath;

    bool Waiting() const;
    SETFILE* FileFor(const PARTEVIDENCE& evidence, bool create);
    void Adopt(SETFILE& file);
    bool CopyFromSpill(SETFILE& file, SETPART& part);
    void Drain(SETFILE& file);
    CONTINUED DecodePart(char* line);
    void Place(SETFILE& file, SETPART part);
    void FinishFile(SETFILE& file, SECTIONRESULT* result);
    void List(SETFILE& file);
    std::string Shown(const SETFILE& file) const
    {
        return file.opened ? file.open.shown : file.stem.empty() ? Words("a file without a name yet") : "\"" + file.stem + "\"";
    }
};

DECODESET::DECODESET(const SETTINGS& settings, HOST& host, std::vector<LISTEDFILE>* listing)
    : state_(std::make_unique<STATE>(settings, host, listing))
{
}

DECODESET::~DECODESET() = default;

void DECODESET::StartInput(INPUTSTREAM* input, const std::string& path)
{
    STATE& s = *state_;
    s.input = input;
    s.path = path;
    s.evidence = PARTEVIDENCE();
    s.subjectPending = false;
    if (!s.yenc)
        s.yenc = std::make_unique<YENCFILES>(s.settings, input, path.c_str());
    else
        s.yenc->SetInput(input, path.c_str());
}

YENCFILES& DECODESET::Yenc()
{
    return *state_->yenc;
}

PARTIALMESSAGES& DECODESET::Partials()
{
    return state_->partials;
}

std::vector<LISTEDFILE>* DECODESET::Listing() const
{
    return state_->listing;
}

long& DECODESET::Files()
{
    return state_->files;
}

FILECOUNTS& DECODESET::Counts()
{
    return state_->counts;
}

void DECODESET::HoldFolder(std::shared_ptr<HELDFOLDER>& held, const std::string& folder)
{
    STATE& s = *state_;
    if (s.folder && s.folder->IsOpen() && s.folderPath == folder) {
        held = s.folder;
        return;
    }
    held->Open(folder, true);
    s.folder = held;
    s.folderPath = folder;
}

void DECODESET::ForgetFolder()
{
    state_->folder.reset();
}

bool DECODESET::SpansInputs() const
{
    const STATE& s = *state_;
    return !s.setFiles.empty() || (s.yenc && !s.yenc->Listing().empty()) || s.partials.Pieces() > 0;
}

void DECODESET::Evidence(const char* line, bool startsLine)
{
    STATE& s = *state_;
    // A subject longer than a piece is read whole: its numbering is last.
    if (s.subjectPending && !startsLine) {
        if (s.subject.size() < 4096)
            s.subject += line;
    } else if (startsLine && IsSubjectLine(line)) {
        s.subjectPending = true;
        s.subject = line + 8;
    } else if (startsLine) {
        const PARTEVIDENCE separator = SeparatorParts(line);
        const PARTEVIDENCE first =
            InputScanner(s.input).Reader().LineNumber() == 1 ? FirstLineParts(line) : PARTEVIDENCE();
        const PARTEVIDENCE& found = separator.found ? separator : first;
        if (found.found) {
            s.evidence.found = true;
            s.evidence.number = found.number;
            s.evidence.total = found.total ? found.total : s.evidence.total;
            if (!found.stem.empty())
                s.evidence.stem = found.stem;
        }
    }
    if (s.subjectPending && std::strchr(line, '\n')) {
        s.subjectPending = false;
        // A new message: what came before it numbers nothing here.
        s.evidence = SubjectParts(s.subject);
    }
}

namespace {

// Whether a file may still take parts: its end line has not come, or its
// numbering says parts are missing.
bool Incomplete(const SETFILE& file)
{
    if (!file.ended)
        return true;
    if (!file.numbered)
        return false;
    for (; file.counted < file.parts.size(); ++file.counted) {
        const unsigned long number = file.parts[file.counted].number;
        if (number == 0)
            continue;
        if (number >= file.seen.size())
            file.seen.resize(number + 1);
        if (!file.seen[number]) {
            file.seen[number] = true;
            ++file.distinct;
        }
        file.highest = std::max(file.highest, number);
    }
    return file.distinct < std::max(file.total, file.highest);
}

}  // namespace

bool DECODESET::STATE::Waiting() const
{
    for (const auto& file : setFiles)
        if (file->opened && Incomplete(*file))
            return true;
    return false;
}

bool DECODESET::MayContinue(const char* line) const
{
    const STATE& s = *state_;
    if (StartsWith(line, "begin "))
        return false;
    if (!IsFullDataLine(line, s.uu) && !IsFullDataLine(line, s.xx)
        && !(s.recent && s.recent->opened && IsFullDataLine(line, s.recent->open.alphabet)))
        return false;
    return s.Waiting() || (s.evidence.found && s.evidence.number >= 2);
}

// The file a part belongs to: the one whose stem or name the evidence gives,
// else (no stem) the one that had the last part; a stem no file has yet
// makes a file that waits for its begin line.
SETFILE* DECODESET::STATE::FileFor(const PARTEVIDENCE& ev, bool create)
{
    if (!ev.stem.empty()) {
        for (auto& file : setFiles)
            if (SameStem(file->stem, ev.stem) || (file->opened && SameStem(file->open.file.leaf, ev.stem)))
                return file.get();
    } else if (recent && Incomplete(*recent)) {
        return recent;
    } else {
        for (auto it = setFiles.rbegin(); it != setFiles.rend(); ++it)
            if ((*it)->opened && Incomplete(**it))
                return it->get();
    }
    if (!create)
        return nullptr;
    setFiles.push_back(std::make_unique<SETFILE>());
    setFiles.back()->stem = ev.stem;
    return setFiles.back().get();
}

// A part's bytes from the spill file to the end of the output, summed on
// the way. False (reported) when a read or write failed.
bool DECODESET::STATE::CopyFromSpill(SETFILE& file, SETPART& part)
{
    std::vector<char> buffer(64 * 1024);
    uint64_t done = 0;
    while (done < part.length) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), part.length - done));
        const int readError = spill.Read(part.offset + done, buffer.data(), n);
        if (readError || _lwrite(file.open.file.output, buffer.data(), static_cast<UINT>(n)) != static_cast<UINT>(n)) {
            const int error = readError ? readError : errno ? errno : EIO;
            Say(host, "ERROR: error writing to %s: %s", file.open.file.outputPath.c_str(), strerror(error));
            host.Report({FailureKind::WriteFailed, file.open.file.outputPath, error, {}});
            file.WriteFailed(error);
            return false;
        }
        file.sum = RotatingSum(file.sum, reinterpret_cast<const unsigned char*>(buffer.data()), n);
        done += n;
    }
    part.spilled = false;
    part.offset = file.written;
    file.written += part.length;
    return true;
}

// The parts in the spill file that the output waits for, in order.
void DECODESET::STATE::Drain(SETFILE& file)
{
    for (bool moved = true; moved && file.opened && !file.writeFailed;) {
        moved = false;
        for (SETPART& part : file.parts) {
            if (part.spilled && part.number == file.next) {
                if (!CopyFromSpill(file, part))
                    return;
                ++file.next;
                moved = true;
            }
        }
    }
}

// A file whose begin line has come takes the parts that waited for it.
void DECODESET::STATE::Adopt(SETFILE& file)
{
    for (auto it = setFiles.begin(); it != setFiles.end(); ++it) {
        SETFILE& waiting = **it;
        if (&waiting == &file || waiting.opened)
            continue;
        if (!waiting.stem.empty() && !SameStem(waiting.stem, file.stem)
            && !SameStem(waiting.stem, file.open.file.leaf))
            continue;
        for (SETPART& part : waiting.parts)
            file.parts.push_back(part);
        if (waiting.ended) {
            file.ended = true;
            file.sizeLooked = waiting.sizeLooked;
            file.hasSizeLine = waiting.hasSizeLine;
            file.sizeLine = waiting.sizeLine;
        }
        file.numbered = true;
        file.total = std::max(file.total, waiting.total);
        if (recent == &waiting)
            recent = &file;
        setFiles.erase(it);
        Adopt(file);
        return;
    }
}

OPENSECTION* DECODESET::Slot(bool* afterMessage)
{
    STATE& s = *state_;
    // The end of a message leaves a part waiting only where its numbering
    // says a later part comes.
    *afterMessage = s.evidence.found && s.evidence.number < s.evidence.total;
    s.slot = OPENSECTION();
    return &s.slot;
}

void DECODESET::Decoded(const SECTIONRESULT& result)
{
    STATE& s = *state_;
    if (!result.open) {
        s.counts.Add(!result.failed, result.badChecksums);
        if (s.listing && !result.name.empty())
            s.listing->push_back({result.name, 1, 0, {}, result.bytes});
        s.evidence.number = s.evidence.total = 0;
        s.evidence.found = false;
        return;
    }
    auto file = std::make_unique<SETFILE>();
    SETFILE& f = *file;
    f.opened = true;
    f.open = std::move(s.slot);
    f.stem = s.evidence.stem.empty() ? f.open.file.leaf : s.evidence.stem;
    f.numbered = s.evidence.found && s.evidence.number > 0;
    f.total = s.evidence.total;
    SETPART part;
    part.number = f.numbered ? s.evidence.number : 0;
    part.length = static_cast<uint64_t>(f.open.body.byteCount);
    part.badChecksums = f.open.body.badChecksumRuns != 0;
    part.damage = BodyDamage(f.open.body, f.open.skippedData);
    part.from = s.path;
    f.parts.push_back(part);
    f.next = part.number + 1;
    f.lastNumber = part.number;
    f.written = part.length;
    f.sum = f.open.body.sum;
    f.lastRanOut = true;
    f.lastFrom = s.path;
    f.sequential = DecodeToStandardOutput || GetFileType(f.open.file.output) != FILE_TYPE_DISK;
    s.evidence.number = s.evidence.total = 0;
    s.evidence.found = false;
    s.setFiles.push_back(std::move(file));
    s.recent = &f;
    s.Adopt(f);
    s.Drain(f);
}

CONTINUED DECODESET::Continue(char* line)
{
    STATE& s = *state_;
    ALPHABET alphabet = UuAlphabet();
    if (s.recent && s.recent->opened && IsFullDataLine(line, s.recent->open.alphabet))
        alphabet = s.recent->open.alphabet;
    else if (!IsFullDataLine(line, alphabet))
        alphabet = XxAlphabet();
    // A full data line alone is no part: the next line must be data too.
    SECTIONSCANNER& scanner = InputScanner(s.input);
    const std::string first = line;
    CONTINUED continued;
    const ScanResult next = scanner.Next(line, ScanLineSize);
    if (next == ScanResult::BeginLine) {
        continued.beginPending = true;
        return continued;
    }
    if (next == ScanResult::NoLine)
        return continued;
    if (!scanner.StartsLine() || !(IsDataLine(line, alphabet) || StartsWith(line, "end"))) {
        continued.lineWaits = true;
        return continued;
    }
    scanner.PutBack(line, std::strlen(line));
    scanner.PutBack(first.data(), first.size());
    scanner.SetAlphabet(alphabet);
    scanner.SetState(ScanState::Body);
    return s.DecodePart(line);
}

// Puts a decoded part in its file: a second copy of a number is used only
// when the first one's lines did not all check.
void DECODESET::STATE::Place(SETFILE& file, SETPART part)
{
    for (SETPART& had : file.parts) {
        if (part.number == 0 || had.number != part.number)
            continue;
        bool useNew = !had.Good() && part.Good();
        if (useNew && !had.spilled) {
            // Over the earlier copy in the output, where it can go there.
            useNew = !file.sequential && had.length == part.length;
            if (useNew) {
                const uint64_t at = had.offset;
                _llseek(file.open.file.output, static_cast<int64_t>(at), FILE_BEGIN);
                const uint64_t end = file.written;
                const uint16_t sum = file.sum;
                file.written = at;
                CopyFromSpill(file, part);
                _llseek(file.open.file.output, 0, FILE_END);
                file.written = end;
                file.sum = sum;
                file.sumKnown = false;
            }
        }
        const std::string& used = useNew ? part.from : had.from;
        Say(host, "Part %lu of %s was read twice; the copy from %s is used.", part.number, Shown(file).c_str(),
            used.c_str());
        if (useNew)
            had = part;
        return;
    }
    file.parts.push_back(part);
}

CONTINUED DECODESET::STATE::DecodePart(char* line)
{
    CONTINUED continued;
    continued.part = true;
    SECTIONSCANNER& scanner = InputScanner(input);
    JOBLISTENER& listener = InputListener(input);
    SETFILE& file = *FileFor(evidence, true);
    recent = &file;
    if (evidence.total && !file.total)
        file.total = evidence.total;
    unsigned long number = 0;
    if (evidence.found && evidence.number) {
        number = evidence.number;
        file.numbered = true;
    } else if (file.numbered) {
        number = file.lastNumber + 1;
    }
    evidence.found = false;
    evidence.number = evidence.total = 0;
    file.lastNumber = number;

    bool duplicate = false;
    for (const SETPART& had : file.parts)
        duplicate |= number != 0 && had.number == number;
    // Parts in order go straight to the output; any other waits in the spill.
    const bool direct = file.opened && !duplicate && !file.writeFailed && (number == 0 || number == file.next);
    Say(host, " ");
    const std::string shown = Shown(file);
    if (number && file.total)
        Say(host, "Part %lu of %lu of %s", number, file.total, shown.c_str());
    else if (number)
        Say(host, "Part %lu of %s", number, shown.c_str());
    else
        Say(host, "Next part of %s", shown.c_str());

    SETPART part;
    part.number = number;
    part.from = path;
    part.spilled = !direct;
    BODYRESULT body;
    scanner.StartBody(shown);
    listener.DeferRanOut(true);
    if (direct) {
        FILESINK sink(file.open.file.output);
        listener.SetOutput(file.open.file.outputPath);
        part.offset = file.written;
        body = DecodeBody(scanner, sink, shown, settings.TestCheckSum, listener, file.sum);
        file.sum = body.sum;
        file.written += static_cast<uint64_t>(body.byteCount);
        if (body.writeError)
            file.WriteFailed(body.writeError);
    } else {
        part.offset = spill.Size();
        // A failure of the spill file is told as one of the temporary folder.
        listener.SetOutput(TemporaryFolder() + "/");
        body = DecodeBodyUnsummed(scanner, spill, shown, settings.TestCheckSum, listener);
        if (body.writeError) {
            listener.DeferRanOut(false);
            continued.result.failed = true;
            file.Incomplete(Words("its part %lu could not be kept", part.number));
            return continued;
        }
    }
    listener.DeferRanOut(false);
    const bool ranOut = listener.TakeRanOut();
    part.length = static_cast<uint64_t>(body.byteCount);
    part.badChecksums = body.badChecksumRuns != 0;
    part.damage = BodyDamage(body, scanner.SkippedData());
    continued.result.badChecksums = part.badChecksums;
    if (host.StopRequested()) {
        continued.result.stopped = true;
        continued.result.failed = true;
        return continued;
    }
    if (const int error = InputStreamError(input)) {
        Say(host, "ERROR: could not read %s: %s", path.c_str(), strerror(error));
        host.Report({FailureKind::UnreadableInput, path, error, {}});
        continued.result.readError = true;
        part.damage = Words("could not read %s: %s", path.c_str(), strerror(error));
    } else if (!ranOut && !body.writeError) {
        // The trailer: the end line, and the size line when asked for.
        ScanResult got = ScanResult::Line;
        if (!body.endLine)
            got = scanner.Next(line, ScanLineSize);
        if (!body.endLine && (got == ScanResult::NoLine || !StartsWith(line, "end"))) {
            Say(host, "ERROR: no `end' line");
            host.Report({FailureKind::Damaged, path, 0, Words("no `end' line")});
            part.damage = Words("no `end' line");
            continued.result.nextBegins = got == ScanResult::BeginLine;
        } else {
            file.ended = true;
            if (settings.CheckFileSize) {
                file.sizeLooked = true;
                got = scanner.Next(line, ScanLineSize);
                char* after = nullptr;
                if (got != ScanResult::NoLine && StartsWith(line, "size ")) {
                    file.sizeLine = std::strtol(line + 5, &after, 10);
                    file.hasSizeLine = after != line + 5;
                }
                continued.result.nextBegins = got == ScanResult::BeginLine;
            }
        }
    }
    file.lastRanOut = ranOut;
    file.lastFrom = path;
    if (direct) {
        file.parts.push_back(part);
        if (number)
            file.next = number + 1;
        Drain(file);
    } else {
        Place(file, part);
        Drain(file);
    }
    return continued;
}

// The checks of a joined file once the set is read: the parts it misses,
// the end line, the size line against the joined size; then the publish
// under the partial-file rules.
void DECODESET::STATE::FinishFile(SETFILE& file, SECTIONRESULT* result)
{
    // A part stopped before it was kept leaves a file that has nothing.
    if (!file.opened && file.parts.empty())
        return;
    std::vector<unsigned long> numbers;
    for (const SETPART& part : file.parts)
        numbers.push_back(part.number);
    std::sort(numbers.begin(), numbers.end());
    const unsigned long highest = numbers.empty() ? 0 : numbers.back();
    const std::vector<unsigned long> missing =
        file.numbered ? MissingNumbers(numbers, file.total) : std::vector<unsigned long>();
    if (listing) {
        uint64_t bytes = 0;
        for (const SETPART& part : file.parts)
            bytes += part.length;
        const std::string name = file.opened ? file.open.file.leaf : file.stem;
        listing->push_back({name, static_cast<unsigned long>(file.parts.size()), file.total, missing,
                            file.hasSizeLine ? file.sizeLine : static_cast<long long>(bytes)});
    }
    if (!file.opened) {
        const std::string which = NumberList(numbers);
        const std::string text = numbers.size() == 1
                                     ? Words("no begin line for part %s of %s", which.c_str(), Shown(file).c_str())
                                     : Words("no begin line for parts %s of %s", which.c_str(), Shown(file).c_str());
        Say(host, " ");
        Say(host, "ERROR: %s", text.c_str());
        host.Report({FailureKind::Damaged, file.parts.front().from, 0, text});
        result->failed = true;
        counts.Add(false, false);
        return;
    }
    if (SectionStopped(host, file.open.file)) {
        result->failed = result->stopped = true;
        return;
    }
    const std::string& shown = file.open.shown;
    const std::string& outputPath = file.open.file.outputPath;
    const bool joined = file.parts.size() > 1 || file.numbered;
    if (joined) {
        Say(host, " ");
        if (file.parts.size() == 1)
            Say(host, "Joining %zu part of %s as %s", file.parts.size(), shown.c_str(), outputPath.c_str());
        else
            Say(host, "Joining %zu parts of %s as %s", file.parts.size(), shown.c_str(), outputPath.c_str());
    }
    auto damaged = [&](const std::string& text, const std::string& from) {
        Say(host, "ERROR: %s", text.c_str());
        host.Report({FailureKind::Damaged, from, 0, text});
        file.Incomplete(text);
    };
    if (!missing.empty()) {
        damaged(MissingPartsText(shown, missing, std::max(file.total, highest)), file.lastFrom);
    } else if (!file.numbered && file.parts.size() > 1) {
        Say(host, "parts of %s joined in the order given (no numbering)", shown.c_str());
    }
    // What the gaps leave: the parts found, in their order.
    std::vector<SETPART*> waiting;
    for (SETPART& part : file.parts)
        if (part.spilled)
            waiting.push_back(&part);
    std::sort(waiting.begin(), waiting.end(), [](const SETPART* a, const SETPART* b) { return a->number < b->number; });
    for (SETPART* part : waiting)
        if (!file.writeFailed)
            CopyFromSpill(file, *part);
    if (!file.ended) {
        if (file.lastRanOut) {
            const std::string text = CodeMessageText(CODEEVENT{CodeMessage::InputEndedUnexpectedly, 0, 0, {}, 0});
            host.Log(text);
            host.Report({FailureKind::Damaged, file.lastFrom, 0, text.substr(text.find_first_not_of(' ', 6))});
        }
        damaged("no `end' line", file.lastFrom);
    }
    if (!file.writeFailed) {
        const int flushed = FlushOutputFile(file.open.file.output);
        if (flushed != 0) {
            const int error = errno;
            if (flushed == FLUSH_CLOSE_FAILED) {
                SayCloseFailed(host, outputPath, error);
                file.writeFailed = true;
                file.Incomplete(Words("closing it failed: %s", strerror(error)));
            } else {
                Say(host, "ERROR: error writing to %s: %s", outputPath.c_str(), strerror(error));
                host.Report({FailureKind::WriteFailed, outputPath, error, {}});
                file.WriteFailed(error);
            }
        }
    }
    for (const SETPART& part : file.parts) {
        if (!part.damage.empty())
            file.Incomplete(part.damage);
        file.badChecksums |= part.badChecksums;
    }
    if (file.ended && file.sizeLooked && !file.writeFailed) {
        const long written = static_cast<long>(file.written);
        if (!file.hasSizeLine) {
            Say(host, "Size check not done. No size data in input file.");
        } else if (file.sizeLine != written) {
            damaged("file should have been " + std::to_string(file.sizeLine) + " bytes long but was " +
                        std::to_string(written) + ".",
                    file.lastFrom);
        } else {
            Say(host, "Size check matched %ld bytes.", written);
        }
    }
    if (file.incomplete.empty() && file.sumKnown)
        Say(host, "sums: %u %ld %ld", static_cast<unsigned>(file.sum), static_cast<long>((file.written + 1023) / 1024),
            static_cast<long>(file.written));
    file.open.file.badChecksums = file.badChecksums;
    const bool whole = FinishSectionFile(settings, host, input, file.open.file, file.incomplete, file.writeFailed);
    result->failed |= !whole;
    result->badChecksums |= file.badChecksums;
    counts.Add(whole, file.badChecksums);
}

bool DECODESET::Finish(SECTIONRESULT* result)
{
    STATE& s = *state_;
    if (s.finished)
        return false;
    s.finished = true;
    *result = SECTIONRESULT();
    if (s.listing && s.yenc)
        for (const YENCLISTED& listed : s.yenc->Listing()) {
            std::vector<unsigned long> missing;
            if (listed.total)
                missing = MissingNumbers(listed.parts, listed.total);
            s.listing->push_back({listed.name, static_cast<unsigned long>(listed.parts.size()), listed.total, missing,
                                  static_cast<long long>(listed.size)});
        }
    const YENCSECTIONS yenc = s.yenc ? s.yenc->Finish() : YENCSECTIONS();
    result->failed |= yenc.result.failed;
    result->readError |= yenc.result.readError;
    result->badChecksums |= yenc.result.badChecksums;
    s.counts.Add(yenc.counts);
    for (auto& file : s.setFiles)
        s.FinishFile(*file, result);
    s.setFiles.clear();
    s.recent = nullptr;
    // The messages rebuilt from their pieces are inputs of their own, decoded
    // after the set's own files.
    const PARTIALRESULT partials = s.partials.Finish(s.host);
    result->failed |= partials.result.failed;
    result->readError |= partials.result.readError;
    result->badChecksums |= partials.result.badChecksums;
    result->stopped |= partials.result.stopped;
    return true;
}

namespace {

// The worse of two results: a stop, a read error, an input not opened, a
// file not whole, bad checksums, complete.
DecodeResult Worse(DecodeResult a, DecodeResult b)
{
    auto rank = [](DecodeResult r) {
        switch (r) {
        case DecodeResult::Complete:
            return 0;
        case DecodeResult::BadChecksums:
            return 1;
        case DecodeResult::Incomplete:
            return 2;
        case DecodeResult::NotOpened:
            return 3;
        case DecodeResult::ReadError:
            return 4;
        case DecodeResult::Stopped:
            return 5;
        }
        return 5;
    };
    return rank(a) >= rank(b) ? a : b;
}

std::string Files(long count)
{
    return count == 1 ? Words("%ld file", count) : Words("%ld files", count);
}

}  // namespace

DecodeResult DecodeInputSet(const SETTINGS& settings, const std::vector<SETINPUT>& inputs, HOST& host,
                            std::vector<LISTEDFILE>* listing)
{
    DECODESET set(settings, host, listing);
    // Inputs decoded ahead on workers come to the host here, in their turn.
    DECODEAHEAD ahead(settings, inputs, listing == nullptr);
    DecodeResult worst = DecodeResult::Complete;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (i > 0 && host.StopRequested()) {
            worst = Worse(worst, DecodeResult::Stopped);
            break;
        }
        std::string path = inputs[i].name;
        const bool same = inputs[i].readPath == inputs[i].name;
        if (same && !FindSetInput(&path, host)) {
            ahead.Pass(i);
            worst = Worse(worst, DecodeResult::NotOpened);
            continue;
        }
        REPLAYED replayed;
        if (path == inputs[i].name && ahead.Replay(i, settings, host, set, &replayed)) {
            // Its files were published through a folder of the worker's: the
            // set's knows nothing of their names.
            set.ForgetFolder();
            worst = Worse(worst, replayed.result);
            if (replayed.lessWhole)
                worst = Worse(worst, DecodeResult::Incomplete);
            continue;
        }
        ahead.Pass(i);
        const std::string readPath = same ? path : inputs[i].readPath;
        worst = Worse(worst, DecodeSetInput(settings, path.c_str(), readPath.c_str(), host, set, i + 1 == inputs.size()));
    }
    // The last input may not have been read (cancelled, not opened): the
    // files that wait are finished all the same.
    SECTIONRESULT finished;
    if (set.Finish(&finished)) {
        if (finished.stopped)
            worst = Worse(worst, DecodeResult::Stopped);
        else if (finished.failed)
            worst = Worse(worst, DecodeResult::Incomplete);
        else if (finished.badChecksums)
            worst = Worse(worst, DecodeResult::BadChecksums);
        host.Refresh();
    }
    if (inputs.size() > 1) {
        const FILECOUNTS& counts = set.Counts();
        Say(host, " ");
        Say(host, "Decoded %s from %zu inputs: %ld complete, %ld with bad checksums, %ld partial or not written.",
            Files(counts.complete + counts.badChecksums + counts.partial).c_str(), inputs.size(), counts.complete,
            counts.badChecksums, counts.partial);
        host.Refresh();
    }
    return worst;
}
