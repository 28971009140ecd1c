// Messages sent in pieces as message/partial parts (RFC 2046): the body of
// each piece kept as it is read, in one spill file without a name, and each
// message whose pieces are all there rebuilt and decoded as an input of its
// own, so that its parts come out as from any mail.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/mime.h"
#include "jobs/input.h"
#include "jobs/section.h"
#include "settings/settings.h"

struct LISTEDFILE;

// What the messages came to, for the tally of the inputs they came from.
struct PARTIALRESULT {
    // The messages met, rebuilt or not.
    long messages = 0;
    // failed, readError, badChecksums and stopped as the decodes of the
    // rebuilt messages had them; failed too for a message missing pieces.
    SECTIONRESULT result;
};

class PARTIALMESSAGES {
public:
    // The settings the rebuilt messages are decoded with.
    // listing (when given) receives the files of the rebuilt messages, as a
    // listed set's own.
    explicit PARTIALMESSAGES(const SETTINGS& settings, std::vector<LISTEDFILE>* listing = nullptr);
    ~PARTIALMESSAGES();

    // The body of part (a piece the tracker has just read the header block
    // of), read from the input's scanner to the end of the input or the next
    // fence. firstLine: the line that ended the header block when no empty
    // line did, which is the body's first. In a mailbox (mailbox) an empty
    // last line is the separator before the next message; at a boundary the
    // last line break is the boundary's. inputPath: the input, whose folder a
    // rebuilt message's files go to when no output folder is set.
    void Collect(INPUTSTREAM* input, const MIMEPART& part, std::string_view firstLine, bool mailbox,
                 const std::string& inputPath);
    // Each message whose pieces are all there, rebuilt and decoded as an
    // input called "message/partial ID"; the missing pieces of every other
    // one logged and reported. Nothing is decoded after a stop.
    PARTIALRESULT Finish(HOST& host);
    // The messages and the pieces met so far.
    long Messages() const;
    long Pieces() const;

private:
    struct STATE;
    std::unique_ptr<STATE> state_;
};
