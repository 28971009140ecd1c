// Decoding a set of inputs (the files of one command, one picker choice or
// one drop): each read once, in the order given; complete sections decoded
// as they are read, the parts of a file joined across the inputs in any
// order by their numbering, and every file that waits for parts assembled,
// checked and published at the end of the set.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "jobs/host.h"
#include "jobs/inputfile.h"
#include "jobs/partial.h"
#include "jobs/section.h"
#include "jobs/yencsection.h"
#include "settings/settings.h"

// An input of a set: the name the log and the reports call it, and the
// path it is read from (the same for a file).
struct SETINPUT {
    std::string name;
    std::string readPath;
};

// One output file of a set as its parts were read.
struct LISTEDFILE {
    std::string name;
    unsigned long found = 0;
    // 0 where no numbering gives the total.
    unsigned long total = 0;
    std::vector<unsigned long> missing;
    // -1 where it is not known.
    long long size = -1;
};

// What a line outside a body that started a continuation part came to, for
// the driver: the part was decoded (result), or the line read to confirm it
// is the driver's again, as a begin line or as an ordinary line.
struct CONTINUED {
    bool part = false;
    SECTIONRESULT result;
    bool beginPending = false;
    bool lineWaits = false;
};

// The state of a set while its inputs are read, which the driver of one
// input (jobs/inputfile.cpp) works with.
class DECODESET {
public:
    DECODESET(const SETTINGS& settings, HOST& host, std::vector<LISTEDFILE>* listing);
    ~DECODESET();

    // The input read from now on; its evidence starts afresh.
    void StartInput(INPUTSTREAM* input, const std::string& path);
    // The yEnc files, whose parts join across the inputs.
    YENCFILES& Yenc();
    // The pieces of messages sent in pieces, which join across the inputs.
    PARTIALMESSAGES& Partials();
    // Where the files of the set are listed; nullptr when they are not.
    std::vector<LISTEDFILE>* Listing() const;
    // The files met so far in the whole set (a fixed output path takes only
    // the first).
    long& Files();
    // A line (or piece) outside a body: a subject, a separator or first line
    // that numbers the part after it.
    void Evidence(const char* line, bool startsLine);
    // Whether the line may start a part without a begin line: a full data
    // line while a file waits for parts or numbering says a later part comes.
    bool MayContinue(const char* line) const;
    // Reads on to confirm the part and decodes it; line holds the last line
    // read on return.
    CONTINUED Continue(char* line);
    // For a section about to be decoded: where its file goes when its body
    // runs out, and whether the end of a message may leave it waiting.
    OPENSECTION* Slot(bool* afterMessage);
    // After the section: a file left waiting joins the set; a complete one
    // is listed.
    void Decoded(const SECTIONRESULT& result);
    // What the files decoded or finished came to.
    FILECOUNTS& Counts();
    // The output folder of the input (held), named folder: the one the
    // inputs before it held when it is the same, so that its names are read
    // once for the set, else held now.
    void HoldFolder(std::shared_ptr<HELDFOLDER>& held, const std::string& folder);
    // After an input told that its folder moved, or one decoded ahead put
    // its files there: the next input holds the folder afresh.
    void ForgetFolder();
    // Whether anything waits for a later input: a file's parts, a yEnc
    // file's parts, the pieces of a message.
    bool SpansInputs() const;
    // At the end of the set: every file waiting for parts is assembled,
    // checked and published (once; false when it had been done).
    bool Finish(SECTIONRESULT* result);

private:
    struct STATE;
    std::unique_ptr<STATE> state_;
};

// The inputs in order; listing (when given) receives one entry per output
// file. The result is the worst of the inputs' and the files'.
DecodeResult DecodeInputSet(const SETTINGS& settings, const std::vector<SETINPUT>& inputs, HOST& host,
                            std::vector<LISTEDFILE>* listing = nullptr);
// A set's inputs, and the set, as far as one input goes (jobs/inputfile.cpp):
// last, the set ends with it.
DecodeResult DecodeSetInput(const SETTINGS& settings, const char* name, const char* readPath, HOST& host,
                            DECODESET& set, bool last);
