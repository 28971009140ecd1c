// The inputs of a set decoded ahead on workers, while the program's main
// thread gives each one's log, reports and files to the host in input order,
// so that the host sees what a decode on one thread gives it.
//
// A worker decodes an input with a host that keeps everything in order, into
// outputs without a name, and leaves each file's publish (with the mode, the
// launch and the host's word of it) to the main thread. An input that needs
// the host (a question), leaves something for the set (a part, a yEnc part,
// a piece of a message) or grows too large is decoded again on the main
// thread in its turn, as is an input whose files' names were taken since the
// worker looked.
#pragma once
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "jobs/inputfile.h"
#include "jobs/section.h"
#include "settings/settings.h"

struct SETINPUT;
class DECODESET;

// The workers that decode the inputs of a set: 1 decodes each on the
// program's thread as it comes; 0 stands for the processors the process may
// run on (its affinity mask).
extern int DecodeJobs;
// DecodeJobs with 0 made the processors' count.
int DecodeWorkers();

// A decode running ahead on a worker: what it gave its host, and the files
// it leaves to the main thread.
class AHEAD;
// The decode ahead on this thread; nullptr on the main thread.
AHEAD* DecodingAhead();
// The section's finish left to the main thread; what it is expected to
// answer (true: published whole).
bool DeferFinish(AHEAD& ahead, const struct stat& input, SECTIONFILE& file, const std::string& incomplete,
                 bool writeFailed);
// The look at whether the output folder moved, made after the input's files
// are published.
void DeferFolderCheck(AHEAD& ahead, std::shared_ptr<HELDFOLDER> folder);
// The window's busy state, set in the input's turn.
void DeferBusy(AHEAD& ahead, int busy);
// True when an earlier file of the input is to take the name (to the
// decode on the main thread, the name is taken); the decode ahead ends.
bool ClaimedAhead(AHEAD& ahead, const OUTPUTPLACE& place);

// What a replayed input came to for the set.
struct REPLAYED {
    DecodeResult result = DecodeResult::Complete;
    // A file expected whole was not published whole, or the output folder
    // moved: the input is not complete.
    bool lessWhole = false;
};

// The workers of one set, started when the set and the settings let
// inputs be decoded ahead.
class DECODEAHEAD {
public:
    DECODEAHEAD(const SETTINGS& settings, const std::vector<SETINPUT>& inputs, bool allowed);
    ~DECODEAHEAD();
    // Input i as its worker decoded it, given to host and set in its turn
    // (the files published, the set's counts taken over). False when it is
    // to be decoded on this thread: no worker, a decode that could not be
    // finished ahead, a name taken since, something the set waits for, or
    // the user's stop, which the workers are told. While it waits it yields.
    bool Replay(size_t i, const SETTINGS& settings, HOST& host, DECODESET& set, REPLAYED* replayed);
    // Input i is decoded on this thread (or not at all).
    void Pass(size_t i);

private:
    struct STATE;
    std::unique_ptr<STATE> state_;
};
