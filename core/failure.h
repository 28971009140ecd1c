// A failure as a value: what kind, the file it is about and why. Each front
// end words it in its own way (the console: "PROGRAM: FILE: reason").
#pragma once
#include <string>

enum class FailureKind {
    MissingInput,     // the input is not there
    UnreadableInput,  // the input cannot be opened or read
    NoSection,        // the input holds no encoded file
    PassedOver,       // an output's name is taken, and the output was passed over
    CreateFailed,     // an output could not be created
    WriteFailed,      // an output could not be written (or closed, or published)
    Damaged,          // a section's file failed a check or lost data; reason says which
    Other,            // anything else, said in reason
};

struct FAILURE {
    FailureKind kind = FailureKind::Other;
    // The file it is about, as the job's log names it.
    std::string file;
    // The system's errno, 0 when the reason is the program's own.
    int error = 0;
    // The reason in the log's words, where the errno does not say it.
    std::string reason;
};
