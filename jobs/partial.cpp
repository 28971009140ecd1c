// Messages sent in pieces as message/partial parts.
#include "jobs/partial.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "core/names.h"
#include "core/parts.h"
#include "core/paths.h"
#include "jobs/inputfile.h"
#include "jobs/inputset.h"
#include "jobs/tempfile.h"
#include "log/log.h"
#include "log/messages.h"

namespace {

// A copy from the spill is made in blocks of this size.
constexpr size_t Block = 64 * 1024;

// A piece's body in the spill.
struct PIECE {
    long long offset = 0;
    long long length = 0;
};

// A message whose pieces are being gathered.
struct MESSAGE {
    // How the log and the reports call it.
    std::string name;
    // The largest total a piece gave; 0 while none did.
    unsigned long total = 0;
    std::map<unsigned long, PIECE> pieces;
    // The first piece's own header block, and the input it came from.
    std::string headers;
    std::string inputPath;
    // The input the last piece came from, which a report of missing pieces
    // names.
    std::string from;
};

// What a message lacks, as the log says it; empty when every piece is
// there.
std::string Missing(const MESSAGE& message)
{
    std::vector<unsigned long> numbers;
    for (const auto& [number, piece] : message.pieces)
        numbers.push_back(number);
    const std::vector<unsigned long> missing = MissingNumbers(numbers, message.total);
    const char* name = message.name.c_str();
    if (message.total)
        return missing.empty() ? std::string() : MissingPartsText(message.name, missing, message.total);
    const unsigned long last = numbers.back();
    const std::string list = NumberList(missing);
    if (missing.empty())
        return Words("%s is missing the parts after %lu (no part gave the total)", name, last);
    return missing.size() == 1
               ? Words("%s is missing part %s and the parts after %lu (no part gave the total)", name, list.c_str(), last)
               : Words("%s is missing parts %s and the parts after %lu (no part gave the total)", name, list.c_str(),
                       last);
}

}  // namespace

struct PARTIALMESSAGES::STATE {
    STATE(const SETTINGS& settings, std::vector<LISTEDFILE>* listing) : settings(settings), listing(listing) {}

    MESSAGE& Message(const std::string& id)
    {
        auto [at, added] = messages.try_emplace(id);
        if (added) {
            at->second.name = "message/partial " + WithoutControls(id);
            order.push_back(id);
        }
        return at->second;
    }
    // Copies the message's joined pieces from byte skip on to fd; 0, or the
    // errno of the read or write that failed.
    int CopyPieces(const MESSAGE& message, long long skip, int fd, std::vector<char>& block);
    // The message rebuilt into a temporary file and decoded from it.
    void Rebuild(HOST& host, const MESSAGE& message, SECTIONRESULT* result);

    const SETTINGS& settings;
    std::vector<LISTEDFILE>* listing;
    SPILL spill;
    std::map<std::string, MESSAGE> messages;
    // The ids in the order their first pieces came.
    std::vector<std::string> order;
    long pieces = 0;
};

int PARTIALMESSAGES::STATE::CopyPieces(const MESSAGE& message, long long skip, int fd, std::vector<char>& block)
{
    for (const auto& [number, piece] : message.pieces) {
        const long long from = std::min(skip, piece.length);
        skip -= from;
        for (long long at = piece.offset + from; at < piece.offset + piece.length;) {
            const size_t count = static_cast<size_t>(std::min<long long>(Block, piece.offset + piece.length - at));
            if (const int error = spill.Read(static_cast<uint64_t>(at), block.data(), count))
                return error;
            if (const int error = WriteWhole(fd, block.data(), count))
                return error;
            at += static_cast<long long>(count);
        }
    }
    return 0;
}

void PARTIALMESSAGES::STATE::Rebuild(HOST& host, const MESSAGE& message, SECTIONRESULT* result)
{
    // The enclosed message's header block lies at the start of the joined
    // pieces; it may run past the first.
    long long length = 0;
    for (const auto& [number, piece] : message.pieces)
        length += piece.length;
    std::string start;
    std::vector<char> block(Block);
    int error = 0;
    for (auto at = message.pieces.begin(); error == 0 && at != message.pieces.end() && start.size() < HeaderBlockLimit;
         ++at) {
        const long long room = static_cast<long long>(HeaderBlockLimit - start.size());
        const size_t count = static_cast<size_t>(std::min(at->second.length, room));
        start.resize(start.size() + count);
        error = spill.Read(static_cast<uint64_t>(at->second.offset), start.data() + start.size() - count, count);
    }
    std::string path;
    const int fd = error ? -1 : CreateTemporaryFile("zolterra-partial", &path);
    if (fd < 0 && error == 0)
        error = errno;
    if (error == 0) {
        const size_t end = HeaderBlockEnd(start, static_cast<long long>(start.size()) == length);
        const std::string headers = MergePartialHeaders(message.headers, std::string_view(start).substr(0, end));
        error = WriteWhole(fd, headers.data(), headers.size());
        if (error == 0)
            error = WriteWhole(fd, start.data() + end, start.size() - end);
        if (error == 0)
            error = CopyPieces(message, static_cast<long long>(start.size()), fd, block);
    }
    if (fd >= 0 && close(fd) != 0 && error == 0)
        error = errno;
    if (error) {
        Say(host, "ERROR: could not rebuild %s: %s", message.name.c_str(), strerror(error));
        host.Report({FailureKind::WriteFailed, message.name, error, {}});
        result->failed = true;
    } else {
        // The rebuilt message's files go beside its first piece's input, as
        // that input's own files would.
        SETTINGS settings = this->settings;
        if (settings.OutDir.empty() && settings.OutPath.empty()) {
            settings.OutDir = FolderOf(message.inputPath);
            if (settings.OutDir.empty())
                settings.OutDir = "./";
        }
        const int busy = Log.BusyFlag;
        const DecodeResult decoded = DecodeInputSet(settings, {{message.name, path}}, host, listing);
        Log.BusyFlag = busy;
        result->failed |= decoded != DecodeResult::Complete && decoded != DecodeResult::BadChecksums;
        result->badChecksums |= decoded == DecodeResult::BadChecksums;
        result->stopped |= decoded == DecodeResult::Stopped;
    }
    if (fd >= 0)
        unlink(path.c_str());
}

PARTIALMESSAGES::PARTIALMESSAGES(const SETTINGS& settings, std::vector<LISTEDFILE>* listing)
    : state_(std::make_unique<STATE>(settings, listing))
{
}

PARTIALMESSAGES::~PARTIALMESSAGES() = default;

void PARTIALMESSAGES::Collect(INPUTSTREAM* input, const MIMEPART& part, std::string_view firstLine, bool mailbox,
                              const std::string& inputPath)
{
    HOST& host = InputListener(input).Host();
    SECTIONSCANNER& scanner = InputScanner(input);
    MESSAGE& message = state_->Message(part.partial.id);
    ++state_->pieces;
    const unsigned long number = part.partial.number;
    const bool copy = message.pieces.count(number) != 0;
    if (copy)
        Say(host, "Part %lu of %s is there twice; the first copy is used.", number, message.name.c_str());

    PIECE piece{static_cast<long long>(state_->spill.Size()), 0};
    int error = 0;
    // Where the body's last line starts, and its last two bytes.
    long long lastLine = 0;
    char tail[2] = {0, 0};
    auto add = [&](const char* data, size_t count, bool starts) {
        if (starts)
            lastLine = piece.length;
        if (!copy && error == 0)
            error = state_->spill.Append(data, count);
        piece.length += static_cast<long long>(count);
        tail[0] = count >= 2 ? data[count - 2] : tail[1];
        tail[1] = data[count - 1];
    };
    if (!firstLine.empty())
        add(firstLine.data(), firstLine.size(), true);
    size_t length;
    while (const char* span = scanner.NextSpan(&length))
        add(span, length, scanner.StartsLine());
    if (copy || host.StopRequested() || InputStreamError(input))
        return;
    if (error) {
        Say(host, "ERROR: could not keep part %lu of %s: %s", number, message.name.c_str(), strerror(error));
        host.Report({FailureKind::WriteFailed, message.name, error, {}});
        return;
    }

    const long long lineLength = piece.length - lastLine;
    const bool crlf = tail[0] == '\r' && tail[1] == '\n';
    const FENCE* fence = scanner.Reader().AtFence();
    if (fence && fence->boundary && tail[1] == '\n')
        piece.length -= crlf ? 2 : 1;
    else if (mailbox && tail[1] == '\n' && (lineLength == 1 || (lineLength == 2 && crlf)))
        piece.length = lastLine;
    message.pieces[number] = piece;
    message.from = inputPath;
    message.total = std::max(message.total, part.partial.total);
    if (number == 1) {
        message.headers = part.headers;
        message.inputPath = inputPath;
    }
}

PARTIALRESULT PARTIALMESSAGES::Finish(HOST& host)
{
    PARTIALRESULT done;
    STATE& state = *state_;
    done.messages = static_cast<long>(state.order.size());
    for (const std::string& id : state.order) {
        if (host.StopRequested())
            break;
        MESSAGE& message = state.messages[id];
        if (message.pieces.empty()) {
            done.result.failed = true;
            continue;
        }
        // A piece numbered past the total has no place in the message: the
        // pieces disagree about it, so the message cannot count as whole.
        for (auto at = message.pieces.upper_bound(message.total); message.total && at != message.pieces.end();) {
            Say(host, "ERROR: part %lu of %s lies past its total of %lu", at->first, message.name.c_str(),
                message.total);
            host.Report({FailureKind::Damaged, message.name, 0,
                         "part " + std::to_string(at->first) + " lies past its total of " +
                             std::to_string(message.total)});
            done.result.failed = true;
            at = message.pieces.erase(at);
        }
        const std::string missing = Missing(message);
        if (missing.empty()) {
            state.Rebuild(host, message, &done.result);
            continue;
        }
        Say(host, " ");
        Say(host, "ERROR: %s", missing.c_str());
        host.Report({FailureKind::Damaged, message.from, 0, missing});
        done.result.failed = true;
    }
    state.messages.clear();
    state.order.clear();
    return done;
}

long PARTIALMESSAGES::Messages() const
{
    return static_cast<long>(state_->order.size());
}

long PARTIALMESSAGES::Pieces() const
{
    return state_->pieces;
}
