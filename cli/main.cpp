// zoltwork-cli: encodes and decodes files from the command line with the
// modules of the window program, printing the message log as it grows.
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/cli.h"
#include "decode/inputfile.h"
#include "app/appstate.h"
#include "decode/naming.h"
#include "decode/paths.h"
#include "log/log.h"
#include "platform/resource.h"
#include "settings/settings.h"
#include "uucode/encode.h"

namespace {

const char Usage[] =
    "usage: zoltwork-cli encode [OPTIONS] FILE...\n"
    "       zoltwork-cli decode [OPTIONS] FILE...\n"
    "       zoltwork-cli --help | --version\n";

const char Help[] =
    "Encodes each FILE into FILE.uue, or decodes every section of each FILE.\n"
    "Settings come from the window program's settings file; options override\n"
    "them for this run and are never saved.\n"
    "\n"
    "Options:\n"
    "  -o, --output-dir DIR        write the output files into DIR (\"\" for the\n"
    "                              current folder when encoding, beside the input\n"
    "                              when decoding)\n"
    "      --no-settings           ignore the settings file\n"
    "      --overwrite             replace existing output files (default: keep\n"
    "                              them and pass over their inputs or sections)\n"
    "  -h, --help                  show this help\n"
    "      --version               show the version\n"
    "encode:\n"
    "      --table, --no-table     write the encoding table before the data\n"
    "      --size, --no-size       write the size record after the data\n"
    "      --backquote, --no-backquote\n"
    "                              write the value 0 as ` instead of a space\n"
    "decode:\n"
    "      --check-size, --no-check-size\n"
    "                              compare each file with its size record\n"
    "      --checksums, --no-checksums\n"
    "                              test the check character of each line\n"
    "      --launch, --no-launch   open each decoded file with its program (never\n"
    "                              runs one; off unless given here)\n"
    "\n"
    "Exit status: 0 when every file was done, 1 when any failed, 2 for bad usage.\n";

enum class Command { Encode, Decode };

struct SWITCHOPTION {
    const char* on;
    const char* off;
    Command command;
    int* setting;
};

const SWITCHOPTION SwitchOptions[] = {
    {"--table", "--no-table", Command::Encode, &WriteTable},
    {"--size", "--no-size", Command::Encode, &WriteFileSize},
    {"--backquote", "--no-backquote", Command::Encode, &UseBackQuote},
    {"--check-size", "--no-check-size", Command::Decode, &CheckFileSize},
    {"--checksums", "--no-checksums", Command::Decode, &TestCheckSum},
    {"--launch", "--no-launch", Command::Decode, &LaunchDecoded},
};

struct CLIOPTIONS {
    Command command = Command::Encode;
    std::vector<std::pair<int*, int>> switches;
    std::optional<std::string> outDir;
    bool overwrite = false;
    bool useSettings = true;
    std::vector<std::string> files;
};

int UsageError(const std::string& reason)
{
    fprintf(stderr, "zoltwork-cli: %s\n%s", reason.c_str(), Usage);
    return 2;
}

const char* CommandName(Command command)
{
    return command == Command::Encode ? "encode" : "decode";
}

// 0 when the arguments are good, 2 after bad usage, -1 after --help or
// --version (the program then ends with status 0).
int ParseArguments(int argc, char** argv, CLIOPTIONS* options)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return UsageError("no command given");
    if (args[0] == "-h" || args[0] == "--help") {
        fputs(Usage, stdout);
        fputs(Help, stdout);
        return -1;
    }
    if (args[0] == "--version") {
        printf("zoltwork-cli %s\n", ZoltVersion.productVersionText);
        return -1;
    }
    if (args[0] == "encode")
        options->command = Command::Encode;
    else if (args[0] == "decode")
        options->command = Command::Decode;
    else
        return UsageError("unknown command: " + args[0]);

    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options->files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            fputs(Usage, stdout);
            fputs(Help, stdout);
            return -1;
        } else if (arg == "-o" || arg == "--output-dir") {
            if (i + 1 == args.size())
                return UsageError("option " + arg + " needs a folder");
            options->outDir = args[++i];
        } else if (arg.rfind("--output-dir=", 0) == 0) {
            options->outDir = arg.substr(strlen("--output-dir="));
        } else if (arg == "--no-settings") {
            options->useSettings = false;
        } else if (arg == "--overwrite") {
            options->overwrite = true;
        } else {
            const SWITCHOPTION* found = nullptr;
            for (const SWITCHOPTION& option : SwitchOptions)
                if (arg == option.on || arg == option.off)
                    found = &option;
            if (!found)
                return UsageError("unknown option: " + arg);
            if (found->command != options->command)
                return UsageError("option " + arg + " is for " + CommandName(found->command) + " only");
            options->switches.emplace_back(found->setting, arg == found->on ? 1 : 0);
        }
    }
    if (options->files.empty())
        return UsageError("no input files");
    return 0;
}

// The folder as the Output Directory command stores it: with a trailing '/'.
std::string AsOutDir(const std::string& folder)
{
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}

// A confirmed save picker moves the current directory to the folder it
// showed, so a decode works on paths that do not depend on it.
std::string Absolute(const std::string& path, const std::string& base)
{
    if (path.empty() || path[0] == '/')
        return path;
    return base + "/" + path;
}

void ReportOutDir()
{
    if (OutDir.empty())
        LogLine("Output directory set to input directory.");
    else
        LogLine("Output directory set to %s", OutDir.c_str());
}

// Encoded as the window program encodes a file it is given; an existing
// output kept counts as a failure.
bool EncodeOne(const std::string& path)
{
    std::string output;
    if (!ChooseEncodedOutput(path, MainWindow, &output))
        return false;
    return EncodeFile(EncodedBeginName(path).c_str(), path.c_str(), output.c_str()) == 0;
}

int Run(const CLIOPTIONS& options)
{
    StartConsoleLog();
    if (options.useSettings)
        LoadSettings();
    // Launching is the window program's setting, never the console's default.
    LaunchDecoded = 0;
    for (const auto& [setting, value] : options.switches)
        *setting = value;
    if (options.outDir)
        OutDir = AsOutDir(*options.outDir);
    InstallConsoleAnswers(options.overwrite);

    bool allDone = true;
    const std::string start = CurrentDirectory();
    if (options.command == Command::Decode)
        OutDir = Absolute(OutDir, start);
    // The folder given for this run replaces the one the settings reported.
    if (options.outDir)
        ReportOutDir();
    if (options.command == Command::Encode) {
        for (const std::string& file : options.files)
            allDone = EncodeOne(file) && allDone;
        return allDone ? 0 : 1;
    }
    for (const std::string& file : options.files)
        allDone = DecodeInputFile(Absolute(file, start).c_str(), MainWindow, AppInstance) == 0 && allDone;
    return allDone && !ConsoleSawFailure() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    CLIOPTIONS options;
    int status = ParseArguments(argc, argv, &options);
    if (status != 0)
        return status < 0 ? 0 : status;
    return Run(options);
}
