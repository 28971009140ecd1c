// The console program: the same modules as the window program, run in the
// console host (console/console.h); here its command line and exit statuses.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/encoder.h"

// Exit statuses.
constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitInterrupted = 130;

enum class Command { Encode, Decode };

// What the command line asks for. An input of "-" is standard input. Of
// outDir, outFile and toStdout the last one given holds.
struct CLIOPTIONS {
    Command command = Command::Encode;
    std::vector<std::pair<int*, int>> switches;
    std::optional<std::string> outDir;   // -d DIR, or -o naming a folder
    std::optional<std::string> outFile;  // -o naming anything else: the one output
    bool toStdout = false;               // --stdout, -o -
    std::optional<std::string> name;    // the begin line's name for one input
    std::optional<EncodeFormat> format;  // --format, for this run
    std::optional<int> parts;            // --parts, for this run
    std::optional<int> partLines;        // --part-lines, for this run (0: one text)
    bool overwrite = false;
    bool launch = false;
    bool useSettings = true;
    bool quiet = false;
    bool progress = true;
    bool list = false;                   // decode --list: the set's files, nothing written
    bool json = false;      // decode --json: the results on standard output
    bool test = false;      // decode --test: decode and check, write nothing
    bool keepMode = false;  // decode --keep-mode: the begin line's permissions
    int jobs = 0;           // decode -j N: inputs decoded at once (0: the processors)
    std::vector<std::string> files;
};

// ExitDone when the run may go on; ExitUsage after bad usage (reported);
// -1 after --help or --version (printed), when the program ends with 0.
int ParseArguments(int argc, char** argv, CLIOPTIONS* options);
// ExitDone, or ExitUsage (reported) when parts are asked of an encode in a
// format that has none (base64), which the settings file may give.
int CheckPartsFormat(const CLIOPTIONS& options, EncodeFormat format);
