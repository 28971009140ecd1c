// Decoding yEnc sections: each section's file through the steps a uuencoded
// section takes, and every check the format carries: the sizes of the
// =ybegin, =ypart and =yend lines, the CRCs of a part and of the whole file,
// the trailer, and the ranges the parts of a file fill.
#include "jobs/yencsection.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/parts.h"
#include "core/yenc.h"
#include "jobs/output.h"
#include "log/messages.h"

namespace {

using ULL = unsigned long long;

// Takes at most room bytes and passes the rest over, so that a part that
// holds more than its range never writes into the range of another.
class RANGESINK : public BYTESINK {
public:
    RANGESINK(BYTESINK& to, uint64_t room) : to_(to), room_(room) {}
    int Write(const void* data, size_t count) override
    {
        const size_t take = count < room_ ? count : static_cast<size_t>(room_);
        room_ -= take;
        return take ? to_.Write(data, take) : 0;
    }

private:
    BYTESINK& to_;
    uint64_t room_;
};

// For a body that is read and checked but goes nowhere.
class NULLSINK : public BYTESINK {
public:
    int Write(const void*, size_t) override { return 0; }
};

// A part of a multi-part file as it was decoded.
struct YPART {
    unsigned long number = 0;
    // Its range, counted from 1, both ends included, and how much of it the
    // part wrote.
    uint64_t begin = 0;
    uint64_t end = 0;
    uint64_t written = 0;
    uint64_t bytes = 0;
    uint32_t crc = 0;
    // Its trailer was there and its sizes and its CRC matched.
    bool good = false;
};

// A multi-part file, known by its name and size.
struct YFILE {
    std::string name;
    uint64_t size = 0;
    unsigned long total = 0;
    SECTIONFILE file;
    // Passed over (its first part's section said why): its parts are read
    // and go nowhere.
    bool usable = true;
    // The output is there and takes parts; false once it is finished.
    bool open = false;
    // Standard output, a device or a FIFO: the bytes must come in order.
    bool sequential = false;
    // Where the output stands: the next byte written goes to this offset.
    uint64_t position = 0;
    // Why the file is partial, in the words the log used; empty while it
    // may still be whole.
    std::string incomplete;
    bool writeFailed = false;
    bool hasCrc = false;
    uint32_t crc = 0;
    bool badChecksums = false;
    std::vector<YPART> parts;
    // The numbers of every part read, placed or not.
    std::vector<unsigned long> seen;
};

std::string Hex(uint32_t crc)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
    return text;
}

std::string Bytes(uint64_t begin, uint64_t end)
{
    return Words("bytes %llu-%llu", static_cast<ULL>(begin), static_cast<ULL>(end));
}

std::string LongBy(const std::string& what, uint64_t should, const char* line, uint64_t was)
{
    return Words("%s should have been %llu bytes long by its %s line but was %llu.", what.c_str(),
                 static_cast<ULL>(should), line, static_cast<ULL>(was));
}

bool Overlap(const YPART& a, uint64_t begin, uint64_t end)
{
    return a.begin <= end && begin <= a.end;
}

}  // namespace

struct YENCFILES::STATE {
    STATE(const SETTINGS& s, INPUTSTREAM* in, const char* path)
        : settings(s), input(in), inputPath(path), listener(&InputListener(in)), host(listener->Host())
    {
    }

    const SETTINGS& settings;
    INPUTSTREAM* input;
    std::string inputPath;
    JOBLISTENER* listener;
    HOST& host;
    std::vector<std::unique_ptr<YFILE>> files;
    // The single-part files decoded, as a listing names them.
    std::vector<YENCLISTED> singles;
    long filesBefore = 0;
    YENCSECTIONS tally;
    // The last failure logged, which is why a file is partial when a check
    // marks it so.
    std::string problem;

    YENCBODY Section(YENCLINES& lines, const YENCHEADER& header);
    YENCBODY Single(YENCLINES& lines, const YENCHEADER& header);
    YENCBODY Part(YENCLINES& lines, const YENCHEADER& header);
    YENCBODY PartOfFinishedFile(YENCLINES& lines, const YENCHEADER& header, YFILE& file, const std::string& what);
    bool OpenFile(const YENCHEADER& header, SECTIONFILE* file);
    bool BodyEnded(const YENCBODY& body, const std::string& name, const std::string& outputPath, HFILE output,
                   bool flush, bool* writeFailed, const std::string& what);
    void FinishFile(YFILE& file);
    YENCBODY Skip(YENCLINES& lines, const std::string& name);
    void Damaged(const std::string& text);
    void WriteFailed(const std::string& name, const std::string& outputPath, int error);
    void Incomplete(YFILE& file);
};

YENCFILES::YENCFILES(const SETTINGS& settings, INPUTSTREAM* input, const char* inputPath)
    : state_(std::make_unique<STATE>(settings, input, inputPath))
{
}

YENCFILES::~YENCFILES() = default;

YENCSECTIONS YENCFILES::Decode(const char* line, long filesBefore)
{
    STATE& s = *state_;
    s.tally = YENCSECTIONS();
    s.filesBefore = filesBefore;
    YENCLINES lines(InputScanner(s.input));
    YENCHEADER header = ReadYencHeader(lines, line);
    for (;;) {
        const YENCBODY body = s.Section(lines, header);
        s.host.Refresh();
        if (!body.nextBegins || s.host.StopRequested() || InputStreamError(s.input))
            break;
        header = ReadYencHeader(lines, body.nextLine, body.nextCut);
    }
    return s.tally;
}

void YENCFILES::SetInput(INPUTSTREAM* input, const char* inputPath)
{
    STATE& s = *state_;
    s.input = input;
    s.inputPath = inputPath;
    s.listener = &InputListener(input);
}

std::vector<YENCLISTED> YENCFILES::Listing() const
{
    std::vector<YENCLISTED> listed = state_->singles;
    for (const auto& file : state_->files) {
        listed.push_back({file->name, file->size, file->total, file->seen});
    }
    return listed;
}

YENCSECTIONS YENCFILES::Finish()
{
    STATE& s = *state_;
    s.tally = YENCSECTIONS();
    for (auto& file : s.files)
        s.FinishFile(*file);
    s.files.clear();
    s.singles.clear();
    return s.tally;
}

void YENCFILES::STATE::Damaged(const std::string& text)
{
    problem = text;
    Say(host, "ERROR: %s", text.c_str());
    host.Report({FailureKind::Damaged, inputPath, 0, text});
}

void YENCFILES::STATE::Incomplete(YFILE& file)
{
    if (file.incomplete.empty())
        file.incomplete = problem;
}

void YENCFILES::STATE::WriteFailed(const std::string&, const std::string& outputPath, int error)
{
    // A failed write is about the output file, as a uuencoded section says.
    problem = Words("writing failed: %s", strerror(error));
    Say(host, "ERROR: error writing to %s: %s", outputPath.c_str(), strerror(error));
    host.Report({FailureKind::WriteFailed, outputPath, error, {}});
}

YENCBODY YENCFILES::STATE::Skip(YENCLINES& lines, const std::string& name)
{
    NULLSINK nowhere;
    return DecodeYencBody(lines, nowhere, name, *listener);
}

YENCBODY YENCFILES::STATE::Section(YENCLINES& lines, const YENCHEADER& header)
{
    return header.hasPart ? Part(lines, header) : Single(lines, header);
}

// A new file's output, as a uuencoded section gets it: counted, a fixed
// output path only for the input's first file, its usable name, the
// questions about an existing file. False (reported) when it is passed over.
bool YENCFILES::STATE::OpenFile(const YENCHEADER& header, SECTIONFILE* file)
{
    ++tally.files;
    if (!settings.OutPath.empty() && filesBefore + tally.files > 1) {
        Say(host, " ");
        Say(host, "ERROR: several files in %s; use -d DIR", inputPath.c_str());
        host.Report({FailureKind::Other, inputPath, 0, "several files; use -d DIR"});
        tally.result.failed = true;
        return false;
    }
    const std::string name = UsableSectionName(host, header.line, header.cut, header.name, inputPath.c_str());
    if (name.empty() || !OpenSectionFile(settings, host, input, name, inputPath.c_str(), file)) {
        tally.result.failed = true;
        return false;
    }
    Say(host, " ");
    Say(host, "Creating %s as %s", header.name.c_str(), file->outputPath.c_str());
    return true;
}

// The checks after a body written to an output, in the order a uuencoded
// section makes them: a write that failed (with flush, also when the buffers
// are written out), a read error, the trailer. False when the body's bytes
// cannot be taken as whole; the line count is logged for one that ended on
// its trailer.
bool YENCFILES::STATE::BodyEnded(const YENCBODY& body, const std::string& name, const std::string& outputPath,
                                 HFILE output, bool flush, bool* writeFailed, const std::string& what)
{
    if (body.writeError) {
        problem = Words("writing failed: %s", strerror(body.writeError));
        *writeFailed = true;
    } else if (flush && FlushOutputFile(output) == HFILE_ERROR) {
        WriteFailed(name, outputPath, errno);
        *writeFailed = true;
    }
    if (const int error = InputStreamError(input)) {
        problem = Words("could not read %s: %s", inputPath.c_str(), strerror(error));
        Say(host, "ERROR: could not read %s: %s", inputPath.c_str(), strerror(error));
        host.Report({FailureKind::UnreadableInput, inputPath, error, {}});
        tally.result.readError = true;
        return false;
    }
    if (*writeFailed)
        return false;
    if (!body.trailerMet) {
        Damaged(Words("no =yend line for %s", what.c_str()));
        return false;
    }
    listener->Report(CODEEVENT{CodeMessage::LineCount, body.lines, 0, {}, 0});
    return true;
}

YENCBODY YENCFILES::STATE::Single(YENCLINES& lines, const YENCHEADER& header)
{
    const std::string& name = header.name;
    SECTIONFILE file;
    if (!OpenFile(header, &file)) {
        tally.counts.Add(false, false);
        return Skip(lines, name);
    }
    if (header.hasSize)
        Say(host, "yEnc file %s: %llu bytes", name.c_str(), static_cast<ULL>(header.size));
    else
        Say(host, "yEnc file %s", name.c_str());

    FILESINK sink(file.output);
    listener->SetOutput(file.outputPath);
    const YENCBODY body = DecodeYencBody(lines, sink, name, *listener);
    if (SectionStopped(host, file)) {
        tally.result.failed = true;
        return body;
    }
    bool writeFailed = false;
    bool badChecksums = false;
    std::string incomplete;
    if (!BodyEnded(body, name, file.outputPath, file.output, true, &writeFailed, name)) {
        incomplete = problem;
    } else {
        const YENCTRAILER& trailer = body.trailer;
        bool sizesMatch = true;
        if (!header.hasSize) {
            Damaged(Words("the =ybegin line of %s gives no size", name.c_str()));
            sizesMatch = false;
        } else if (body.bytes != header.size) {
            Damaged(LongBy(name, header.size, "=ybegin", body.bytes));
            sizesMatch = false;
        }
        if (trailer.hasSize && trailer.size != body.bytes) {
            Damaged(LongBy(name, trailer.size, "=yend", body.bytes));
            sizesMatch = false;
        }
        if (sizesMatch)
            Say(host, "Size check matched %llu bytes.", static_cast<ULL>(body.bytes));
        if (!sizesMatch)
            incomplete = problem;
        if (settings.TestCheckSum) {
            // A single part's pcrc32 is the whole file's CRC as well.
            bool matched = true;
            if (trailer.hasCrc && trailer.crc != body.crc) {
                Damaged(Words("%s has CRC %s but its =yend line says crc32=%s", name.c_str(), Hex(body.crc).c_str(),
                              Hex(trailer.crc).c_str()));
                matched = false;
            }
            if (trailer.hasPartCrc && trailer.partCrc != body.crc) {
                Damaged(Words("%s has CRC %s but its =yend line says pcrc32=%s", name.c_str(), Hex(body.crc).c_str(),
                              Hex(trailer.partCrc).c_str()));
                matched = false;
            }
            if (!matched)
                badChecksums = tally.result.badChecksums = true;
            else if (trailer.hasCrc || trailer.hasPartCrc)
                Say(host, "CRC check matched %s.", Hex(body.crc).c_str());
            else
                Say(host, "CRC check not done. No crc32 in input file.");
        }
    }
    file.badChecksums = badChecksums;
    singles.push_back({name, body.bytes, 0, {1}});
    const bool whole = FinishSectionFile(settings, host, input, file, incomplete, writeFailed);
    tally.result.failed |= !whole;
    tally.counts.Add(whole, badChecksums);
    return body;
}

YENCBODY YENCFILES::STATE::Part(YENCLINES& lines, const YENCHEADER& header)
{
    const std::string& name = header.name;
    // Without its file's size a part cannot be placed.
    if (!header.hasSize) {
        ++tally.files;
        tally.result.failed = true;
        Say(host, " ");
        Damaged(Words("the =ybegin line of %s gives no size", name.c_str()));
        return Skip(lines, name);
    }
    YFILE* found = nullptr;
    for (auto& file : files)
        if (file->name == name && file->size == header.size)
            found = file.get();
    bool opened = false;
    if (!found) {
        files.push_back(std::make_unique<YFILE>());
        found = files.back().get();
        found->name = name;
        found->size = header.size;
        found->usable = opened = OpenFile(header, &found->file);
        if (!opened)
            tally.counts.Add(false, false);
        found->open = opened;
        found->sequential = opened && (DecodeToStandardOutput || GetFileType(found->file.output) != FILE_TYPE_DISK);
    }
    YFILE& file = *found;
    file.seen.push_back(header.part);
    if (!file.usable)
        return Skip(lines, name);
    if (header.hasTotal && !file.total)
        file.total = header.total;

    const std::string what = Words("part %llu of %s", static_cast<ULL>(header.part), name.c_str());
    if (!opened)
        Say(host, " ");
    const bool ranged = header.hasPartLine && header.hasBegin && header.hasEnd;
    if (!ranged)
        Say(host, "yEnc part %lu of %s", header.part, name.c_str());
    else if (header.hasTotal)
        Say(host, "yEnc part %lu of %lu of %s: bytes %llu-%llu", header.part, header.total, name.c_str(),
            static_cast<ULL>(header.begin), static_cast<ULL>(header.end));
    else
        Say(host, "yEnc part %lu of %s: bytes %llu-%llu", header.part, name.c_str(), static_cast<ULL>(header.begin),
            static_cast<ULL>(header.end));
    if (!file.open)
        return PartOfFinishedFile(lines, header, file, what);
    if (!ranged) {
        Damaged(Words("%s gives no =ypart range", what.c_str()));
        Incomplete(file);
        return Skip(lines, name);
    }
    const uint64_t begin = header.begin, end = header.end;
    if (begin < 1 || end < begin || end > file.size) {
        Damaged(Words("%s: %s lie outside its %llu bytes", what.c_str(), Bytes(begin, end).c_str(),
                      static_cast<ULL>(file.size)));
        Incomplete(file);
        return Skip(lines, name);
    }
    YPART* same = nullptr;
    for (YPART& part : file.parts) {
        if (part.begin == begin && part.end == end) {
            same = &part;
        } else if (Overlap(part, begin, end)) {
            Damaged(Words("%s: %s overlap part %llu", what.c_str(), Bytes(begin, end).c_str(),
                          static_cast<ULL>(part.number)));
            Incomplete(file);
            return Skip(lines, name);
        }
    }
    // A copy of a part that was whole is compared, and only a copy of one
    // that was not is written over it.
    if (same && same->good) {
        const YENCBODY body = Skip(lines, name);
        if (body.trailerMet && body.bytes == same->bytes && body.crc == same->crc) {
            Say(host, "Part %lu of %s was decoded before; this copy is the same.", header.part, name.c_str());
        } else {
            Damaged(Words("%s: %s disagree with an earlier copy", what.c_str(), Bytes(begin, end).c_str()));
            Incomplete(file);
        }
        return body;
    }
    if (file.sequential && (same || begin - 1 != file.position)) {
        Damaged(Words("%s: %s out of order on standard output", what.c_str(), Bytes(begin, end).c_str()));
        Incomplete(file);
        return Skip(lines, name);
    }
    if (begin - 1 != file.position && _llseek(file.file.output, static_cast<int64_t>(begin - 1), FILE_BEGIN) < 0) {
        WriteFailed(name, file.file.outputPath, errno ? errno : EIO);
        file.writeFailed = true;
        FinishFile(file);
        return Skip(lines, name);
    }

    FILESINK output(file.file.output);
    RANGESINK sink(output, end - begin + 1);
    listener->SetOutput(file.file.outputPath);
    const YENCBODY body = DecodeYencBody(lines, sink, name, *listener);
    if (SectionStopped(host, file.file)) {
        file.open = false;
        file.usable = false;
        tally.result.failed = true;
        return body;
    }
    YPART part;
    part.number = header.part;
    part.begin = begin;
    part.end = end;
    part.written = std::min(body.bytes, end - begin + 1);
    part.bytes = body.bytes;
    part.crc = body.crc;
    file.position = begin - 1 + part.written;
    // Bytes that must come in order are written out part by part, before
    // anything else reaches the stream.
    bool good = BodyEnded(body, name, file.file.outputPath, file.file.output, file.sequential, &file.writeFailed,
                          what);
    if (good) {
        const YENCTRAILER& trailer = body.trailer;
        if (trailer.hasPart && trailer.part != header.part) {
            Damaged(Words("%s: its =yend line says part %llu", what.c_str(), static_cast<ULL>(trailer.part)));
            good = false;
        }
        if (trailer.hasSize && trailer.size != body.bytes) {
            Damaged(LongBy(what, trailer.size, "=yend", body.bytes));
            good = false;
        }
        if (body.bytes != end - begin + 1) {
            Damaged(LongBy(what, end - begin + 1, "=ypart", body.bytes));
            good = false;
        }
        if (good)
            Say(host, "Size check matched %llu bytes.", static_cast<ULL>(body.bytes));
        if (trailer.hasCrc && !file.hasCrc) {
            file.hasCrc = true;
            file.crc = trailer.crc;
        }
    }
    if (!good)
        Incomplete(file);
    if (good && settings.TestCheckSum) {
        const YENCTRAILER& trailer = body.trailer;
        if (!trailer.hasPartCrc) {
            Say(host, "Part CRC check not done. No pcrc32 in input file.");
        } else if (trailer.partCrc != body.crc) {
            Damaged(Words("%s has CRC %s but its =yend line says pcrc32=%s", what.c_str(), Hex(body.crc).c_str(),
                          Hex(trailer.partCrc).c_str()));
            tally.result.badChecksums = file.badChecksums = true;
            good = false;
        } else {
            Say(host, "Part CRC check matched %s.", Hex(body.crc).c_str());
        }
    }
    part.good = good;
    if (same)
        *same = part;
    else
        file.parts.push_back(part);

    // Published once every byte is there from parts that passed, or at
    // once when the output can take no more.
    uint64_t covered = 0;
    bool allGood = true;
    for (const YPART& p : file.parts) {
        covered += p.written;
        allGood &= p.good && p.written == p.end - p.begin + 1;
    }
    if (file.writeFailed || (allGood && covered == file.size))
        FinishFile(file);
    return body;
}

// A part met after its file was published: a copy of a part that was whole
// is compared with it; anything else has nowhere to go.
YENCBODY YENCFILES::STATE::PartOfFinishedFile(YENCLINES& lines, const YENCHEADER& header, YFILE& file,
                                              const std::string& what)
{
    const YENCBODY body = Skip(lines, file.name);
    const bool ranged = header.hasPartLine && header.hasBegin && header.hasEnd;
    for (const YPART& part : file.parts) {
        if (!ranged || part.begin != header.begin || part.end != header.end || !part.good)
            continue;
        if (body.trailerMet && body.bytes == part.bytes && body.crc == part.crc) {
            Say(host, "Part %lu of %s was decoded before; this copy is the same.", header.part, file.name.c_str());
            return body;
        }
        Damaged(Words("%s: %s disagree with an earlier copy", what.c_str(), Bytes(header.begin, header.end).c_str()));
        tally.result.failed = true;
        return body;
    }
    Damaged(Words("%s comes after its file was written", what.c_str()));
    tally.result.failed = true;
    return body;
}

// The checks of the whole file once its parts are in: the bytes no part
// filled, the joined size, the CRC of the whole from the parts' CRCs; then
// the publish under the partial-file rules.
void YENCFILES::STATE::FinishFile(YFILE& file)
{
    if (!file.open)
        return;
    file.open = false;
    if (SectionStopped(host, file.file)) {
        tally.result.failed = true;
        return;
    }
    Say(host, " ");
    if (file.parts.size() == 1)
        Say(host, "yEnc file %s: 1 part joined", file.name.c_str());
    else
        Say(host, "yEnc file %s: %zu parts joined", file.name.c_str(), file.parts.size());
    if (!file.writeFailed && FlushOutputFile(file.file.output) == HFILE_ERROR) {
        WriteFailed(file.name, file.file.outputPath, errno);
        file.writeFailed = true;
    }

    std::vector<YPART> parts = file.parts;
    std::sort(parts.begin(), parts.end(), [](const YPART& a, const YPART& b) { return a.begin < b.begin; });
    bool gaps = false;
    bool exact = true;
    uint64_t next = 1;
    auto missing = [&](uint64_t from, uint64_t to) {
        Damaged(Words("%s is missing %s", file.name.c_str(), Bytes(from, to).c_str()));
        gaps = true;
    };
    for (const YPART& part : parts) {
        if (part.begin > next)
            missing(next, part.begin - 1);
        next = part.begin + part.written;
        exact &= part.written == part.end - part.begin + 1 && part.bytes == part.written;
        if (part.written < part.end - part.begin + 1)
            missing(next, part.end);
        next = part.end + 1;
    }
    if (next <= file.size)
        missing(next, file.size);
    if (gaps && file.total) {
        std::vector<unsigned long> numbers;
        for (const YPART& part : parts)
            if (part.number <= file.total)
                numbers.push_back(part.number);
        const std::vector<unsigned long> missing = MissingNumbers(numbers, file.total);
        if (!missing.empty())
            Damaged(MissingPartsText(file.name, missing, file.total));
    }
    if (gaps)
        Incomplete(file);

    if (!file.writeFailed) {
        const int64_t length = file.sequential ? static_cast<int64_t>(file.position)
                                               : _llseek(file.file.output, 0, FILE_END);
        if (length < 0) {
            WriteFailed(file.name, file.file.outputPath, errno ? errno : EIO);
            file.writeFailed = true;
        } else if (static_cast<uint64_t>(length) != file.size) {
            Damaged(Words("%s should have been %llu bytes long but its parts join to %llu.", file.name.c_str(),
                          static_cast<ULL>(file.size), static_cast<ULL>(length)));
            Incomplete(file);
        } else if (!gaps) {
            Say(host, "Size check matched %llu bytes.", static_cast<ULL>(file.size));
        }
    }
    if (settings.TestCheckSum && !file.writeFailed) {
        if (!file.hasCrc) {
            Say(host, "CRC check not done. No crc32 in input file.");
        } else if (!gaps && exact) {
            uint32_t crc = 0;
            for (const YPART& part : parts)
                crc = Crc32Combine(crc, part.crc, part.bytes);
            if (crc != file.crc) {
                Damaged(Words("%s has CRC %s but its =yend line says crc32=%s", file.name.c_str(), Hex(crc).c_str(),
                              Hex(file.crc).c_str()));
                tally.result.badChecksums = file.badChecksums = true;
            } else {
                Say(host, "CRC check matched %s.", Hex(crc).c_str());
            }
        }
    }
    if (file.writeFailed)
        Incomplete(file);
    file.file.badChecksums = file.badChecksums;
    const bool whole = FinishSectionFile(settings, host, input, file.file, file.incomplete, file.writeFailed);
    tally.result.failed |= !whole;
    tally.counts.Add(whole, file.badChecksums);
}
