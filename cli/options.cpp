// The command line: a command, with options before or after it and
// operands in any order, as getopt_long reads them (-oDIR, --output-dir=DIR,
// abbreviations, --).
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/cli.h"
#include "console/console.h"
#include "log/messages.h"
#include "res/helptexts.h"
#include "settings/settings.h"

namespace {

// Codes of the long options without a short form.
enum {
    // Values start at 256 so that they lie above every option letter: getopt_long returns both
    // kinds through one int, and 'd' (100) must not equal a long option's code.
    OptStdout = 256,
    OptOverwrite,
    OptNoProgress,
    OptNoSettings,
    OptVersion,
    OptLaunch,
    OptNoLaunch,
    OptFormat,
    OptList,
    OptParts,
    OptPartLines,
    OptJson,
    OptTest,
    OptKeepMode,
    OptJobs,
    // This entry has to stay last. The five rows of SwitchOptions use OptSwitch to OptSwitch + 9,
    // so a code placed after it would clash with them.
    OptSwitch,  // OptSwitch + 2 * i is switch i on, + 1 off
};

// A pair of long options that turn one int setting on or off, and the command they belong to.
// Parsing does not write through the pointer; it queues pointer and state in options->switches.
struct SWITCHOPTION {
    const char* on;
    const char* off;
    Command command;
    int* setting;
};

// A row's position gives its two codes, and LongOptions, OtherCommandOption and the default case
// of ParseArguments all work from this table, so a new row needs no change there.
const SWITCHOPTION SwitchOptions[] = {
    {"table", "no-table", Command::Encode, &Settings.WriteTable},
    {"size", "no-size", Command::Encode, &Settings.WriteFileSize},
    {"backquote", "no-backquote", Command::Encode, &Settings.UseBackQuote},
    {"check-size", "no-check-size", Command::Decode, &Settings.CheckFileSize},
    {"checksums", "no-checksums", Command::Decode, &Settings.TestCheckSum},
};
constexpr int SwitchCount = sizeof SwitchOptions / sizeof SwitchOptions[0];

// The options that take a value, which may come before the command too.
const char ValueShortOptions[] = "odnj";
// Both commands' options are listed because CommandIndex uses them before the command is known.
// Keep this in step with the required_argument entries: without "jobs" here, "--jobs 4 decode"
// would take 4 for the command.
const char* const ValueLongOptions[] = {"output-dir", "name", "format", "parts", "part-lines", "jobs"};

// The third field is null, so getopt_long returns the fourth. Where that is a letter, the long and
// the short form reach the same case.
const option CommonOptions[] = {
    {"output-dir", required_argument, nullptr, 'd'},
    {"stdout", no_argument, nullptr, OptStdout},
    {"overwrite", no_argument, nullptr, OptOverwrite},
    {"quiet", no_argument, nullptr, 'q'},
    {"no-progress", no_argument, nullptr, OptNoProgress},
    {"no-settings", no_argument, nullptr, OptNoSettings},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OptVersion},
};

// The long options of one command; abbreviations are taken among them only.
std::vector<option> LongOptions(Command command)
{
    std::vector<option> options(std::begin(CommonOptions), std::end(CommonOptions));
    if (command == Command::Encode) {
        options.push_back({"name", required_argument, nullptr, 'n'});
        options.push_back({"format", required_argument, nullptr, OptFormat});
        options.push_back({"parts", required_argument, nullptr, OptParts});
        options.push_back({"part-lines", required_argument, nullptr, OptPartLines});
    } else {
        options.push_back({"launch", no_argument, nullptr, OptLaunch});
        options.push_back({"no-launch", no_argument, nullptr, OptNoLaunch});
        options.push_back({"list", no_argument, nullptr, OptList});
        options.push_back({"json", no_argument, nullptr, OptJson});
        options.push_back({"test", no_argument, nullptr, OptTest});
        options.push_back({"keep-mode", no_argument, nullptr, OptKeepMode});
        options.push_back({"jobs", required_argument, nullptr, 'j'});
    }
    for (int i = 0; i < SwitchCount; ++i) {
        if (SwitchOptions[i].command != command)
            continue;
        // For "checksums", row 4, this gives OptSwitch + 8 for on and, below, OptSwitch + 9 for
        // off.
        options.push_back({SwitchOptions[i].on, no_argument, nullptr, OptSwitch + 2 * i});
        options.push_back({SwitchOptions[i].off, no_argument, nullptr, OptSwitch + 2 * i + 1});
    }
    // getopt_long finds the end of the table by this all-zero entry.
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

// Returns ExitUsage so that a caller can print the reason and leave in one return statement.
int UsageError(const std::string& reason)
{
    fprintf(stderr, LoadFormat("zoltwork-cli: %s\n%sTry 'zoltwork-cli --help' for more information.\n"),
            reason.c_str(), LoadFormat(ConsoleUsage));
    return ExitUsage;
}

const char* CommandName(Command command)
{
    return command == Command::Encode ? "encode" : "decode";
}

// The option of the other command that arg names, for a better message.
const char* OtherCommandOption(const char* arg, Command command)
{
    // Short options get no hint from here; the caller then reports them as unknown.
    if (std::strncmp(arg, "--", 2) != 0)
        return nullptr;
    // Cuts off an attached value: "--parts=3" becomes "parts". Without '=', find gives npos and
    // the whole name stays. Abbreviations are not recognised, as the comparisons below need the
    // full name.
    std::string name = arg + 2;
    name = name.substr(0, name.find('='));
    if ((name == "name" || name == "format" || name == "parts" || name == "part-lines") && command == Command::Decode)
        return "encode";
    if ((name == "launch" || name == "no-launch" || name == "list" || name == "json" || name == "test"
         || name == "keep-mode" || name == "jobs")
        && command == Command::Encode)
        return "decode";
    // Switches are found through their table, while the names in the two conditions above must be
    // kept up by hand when LongOptions changes.
    for (const SWITCHOPTION& option : SwitchOptions)
        if (option.command != command && (name == option.on || name == option.off))
            return CommandName(option.command);
    return nullptr;
}

void PrintHelp()
{
    fputs(LoadFormat(ConsoleUsage), stdout);
    fputc('\n', stdout);
    fputs(LoadFormat(ConsoleHelp), stdout);
}

void PrintVersion()
{
    fputs(VersionText("zoltwork-cli").c_str(), stdout);
}

// A count given as a decimal number that is the whole word, least or more.
bool ReadCount(const char* text, int least, int* count)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    const long value = strtol(text, &end, 10);
    // strtol would accept leading blanks and a sign, so the first character must be a digit: "+5"
    // and " 5" are refused, as are "12x" (text left over) and an empty word. On failure *count
    // keeps its value.
    if (end == text || *end || errno || value < least || value > INT_MAX || !(text[0] >= '0' && text[0] <= '9'))
        return false;
    *count = static_cast<int>(value);
    return true;
}

// -o PATH as cp takes its target: a folder (or a link to one) is where the
// output goes, anything else the output itself.
void SetOutput(const char* path, CLIOPTIONS* options)
{
    // Clearing the earlier choice makes the last of -o, -d and --stdout win, and keeps at most one
    // of the three set.
    options->outDir.reset();
    options->outFile.reset();
    options->toStdout = std::strcmp(path, "-") == 0;
    struct stat info;
    if (options->toStdout)
        return;
    // stat follows links, which is why a link to a folder counts as one. A path that cannot be
    // examined, an empty one included, becomes outFile; ParseArguments refuses the empty one
    // later.
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode))
        options->outDir = path;
    else
        options->outFile = path;
}

// A -d that names something other than a folder is bad usage; a missing
// folder is created when the run starts.
int CheckOutputFolder(const std::string& folder)
{
    struct stat info;
    if (folder.empty() || stat(folder.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return ExitDone;
    return UsageError(Words("output folder is not a folder: %s", folder.c_str()));
}

// Whether the word after word is its value: a value-taking short option at
// the end of a cluster, or a long one (shortened too) without its '='.
bool TakesNextWord(const std::string& word)
{
    // A lone "-" is an operand (standard input) and "--" ends the options, so neither has a value.
    if (word.size() < 2 || word[0] != '-' || word == "--")
        return false;
    if (word[1] != '-') {
        // The first value-taking letter claims the rest of its word. In "-qd" it is last, so the
        // value is the next word; in "-dout" the value is "out"; in "-do" the o is the value of
        // -d, not an option.
        const size_t at = word.find_first_of(ValueShortOptions, 1);
        return at == word.size() - 1;
    }
    if (word.find('=') != std::string::npos)
        return false;
    const std::string name = word.substr(2);
    // Compares just the typed length, so "--out" matches output-dir. Whether an abbreviation is
    // ambiguous is left to getopt_long, which sees the command's full table.
    for (const char* option : ValueLongOptions)
        if (std::strncmp(option, name.c_str(), name.size()) == 0)
            return true;
    return false;
}

// Where the command is: the first word that is neither an option nor an
// option's value; argc when there is none.
int CommandIndex(int argc, char** argv)
{
    // With "-d out decode a.uu", -d at 1 skips its value at 2 and the result is 3. If the value is
    // missing at the end, i runs past argc and argc is returned.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.size() < 2 || word[0] != '-')
            return i;
        if (TakesNextWord(word))
            ++i;
    }
    return argc;
}

}  // namespace

// Returns ExitDone when the run may go ahead, ExitUsage after an error has been printed, and -1
// when help or the version was printed and nothing is left to do. After an error, options may be
// partly filled.
int ParseArguments(int argc, char** argv, CLIOPTIONS* options)
{
    // Options before the command are read as if they followed it.
    const int commandAt = CommandIndex(argc, argv);
    // Without a command there is no option table to parse with, so just the exact words for help
    // and version are looked for.
    if (commandAt == argc) {
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
                PrintHelp();
                return -1;
            }
            if (std::strcmp(argv[i], "--version") == 0) {
                PrintVersion();
                return -1;
            }
        }
        return UsageError(Words("no command given"));
    }
    const std::string first = argv[commandAt];
    if (first == "encode")
        options->command = Command::Encode;
    else if (first == "decode")
        options->command = Command::Decode;
    else
        return UsageError(Words("unknown command: %s", first.c_str()));

    const std::vector<option> longOptions = LongOptions(options->command);
    // The leading '+' makes getopt_long stop at the first operand instead of reordering args; the
    // ':' after it makes a missing value come back as ':' rather than '?'.
    const char* shortOptions = options->command == Command::Encode ? "+:o:d:qhn:" : "+:o:d:j:qh";
    // getopt_long reads argv from its second element: the command takes the
    // place of the program's name. Permuting is kept (options after
    // operands) by reading operands one at a time.
    std::vector<char*> args{argv[commandAt]};
    // "-d out decode a.uu" becomes "decode -d out a.uu": the words before the command move behind
    // it and keep their order.
    args.insert(args.end(), argv + 1, argv + commandAt);
    args.insert(args.end(), argv + commandAt + 1, argv + argc);
    args.push_back(nullptr);
    // The program's name is dropped, hence one less than argc; the closing null is not counted.
    const int count = argc - 1;
    // Silences getopt_long's own messages, since UsageError words them here.
    opterr = 0;
    optind = 1;
    bool optionsEnded = false;
    while (optind < count) {
        if (optionsEnded) {
            options->files.push_back(args[optind++]);
            continue;
        }
        // Tells a "--" consumed by this call from one consumed earlier. In "-o -- file" the "--"
        // is the value of -o; the next call stops at file without moving optind, so the options
        // have not ended.
        const int before = optind;
        const int c = getopt_long(count, args.data(), shortOptions, longOptions.data(), nullptr);
        if (c == -1) {
            // "--" ends the options; anything else stopped at is an operand.
            if (optind > before && std::strcmp(args[optind - 1], "--") == 0) {
                optionsEnded = true;
                continue;
            }
            if (optind < count)
                options->files.push_back(args[optind++]);
            continue;
        }
        const char* given = args[optind - 1];
        switch (c) {
        case 'o':
            SetOutput(optarg, options);
            break;
        case 'd':
            // The folder itself is checked after the loop, because a later -o or --stdout may
            // still replace it.
            options->outFile.reset();
            options->toStdout = false;
            options->outDir = optarg;
            break;
        case OptStdout:
            options->outDir.reset();
            options->outFile.reset();
            options->toStdout = true;
            break;
        case 'n':
            options->name = optarg;
            break;
        case OptFormat:
            options->format = EncodeFormatNamed(optarg);
            if (!options->format)
                return UsageError(Words("unknown format: %s (give uu, xx, base64 or yenc)", optarg));
            break;
        case OptParts:
        case OptPartLines: {
            int count;
            const bool parts = c == OptParts;
            // Zero is accepted for --part-lines, where it asks for one undivided text, but not for
            // --parts.
            if (!ReadCount(optarg, parts ? 1 : 0, &count))
                return UsageError(parts ? Words("option --parts needs a number of 1 or more: %s", optarg)
                                        : Words("option --part-lines needs a number (0 for one text): %s", optarg));
            (parts ? options->parts : options->partLines) = count;
            break;
        }
        case OptOverwrite:
            options->overwrite = true;
            break;
        case 'q':
            options->quiet = true;
            break;
        case OptNoProgress:
            options->progress = false;
            break;
        case OptNoSettings:
            options->useSettings = false;
            break;
        case 'h':
            PrintHelp();
            return -1;
        case OptVersion:
            PrintVersion();
            return -1;
        case OptLaunch:
            options->launch = true;
            break;
        case OptNoLaunch:
            options->launch = false;
            break;
        case OptList:
            options->list = true;
            break;
        case OptJson:
            options->json = true;
            break;
        case OptTest:
            options->test = true;
            break;
        case OptKeepMode:
            options->keepMode = true;
            break;
        case 'j':
            if (!ReadCount(optarg, 1, &options->jobs))
                return UsageError(Words("option --jobs needs a number of 1 or more: %s", optarg));
            break;
        case ':':
            return UsageError(Words("option %s needs a value", given));
        case '?':
            // Asked first, because an option of the other command is missing from this command's
            // table and would otherwise be called unknown.
            if (const char* other = OtherCommandOption(given, options->command))
                return UsageError(Words("option %s is for %s only", given, other));
            // optopt can also hold the code of a long option, as when one that takes no value is
            // given one, so the word must not begin with "--" to be reported as a letter.
            if (optopt && std::strncmp(given, "--", 2) != 0)
                return UsageError(Words("unknown option: -%c", static_cast<char>(optopt)));
            return UsageError(Words("unknown or ambiguous option: %s", given));
        default: {
            // Undoes the coding of LongOptions: OptSwitch + 7 gives row 3 with an odd remainder,
            // so check-size is turned off. Repeated switches are queued in the order given.
            const int i = (c - OptSwitch) / 2;
            options->switches.emplace_back(SwitchOptions[i].setting, (c - OptSwitch) % 2 == 0);
            break;
        }
        }
    }

    // With input piped in, no operand means the same as "-". This must come before the test for an
    // empty list, and for encode it brings in the need for --name below.
    if (options->files.empty() && !isatty(STDIN_FILENO))
        options->files.push_back("-");
    if (options->files.empty())
        return UsageError(Words("no input files (give - to read standard input)"));
    if (options->command == Command::Encode) {
        if (options->name && options->files.size() > 1)
            return UsageError(Words("option --name is for one input only"));
        if (options->name && options->name->empty())
            return UsageError(Words("option --name needs a name"));
        for (const std::string& file : options->files)
            if (file == "-" && !options->name)
                return UsageError(Words("standard input needs --name NAME for its begin line"));
        if (options->parts && options->partLines)
            return UsageError(Words("options --parts and --part-lines exclude each other"));
        // A --part-lines of 0 makes no parts, so it may go with standard output.
        if (options->toStdout && (options->parts || options->partLines.value_or(0) > 0))
            return UsageError(Words("parts are files of their own: not with --stdout or -o -"));
        if (options->format && CheckPartsFormat(*options, *options->format) != ExitDone)
            return ExitUsage;
    }
    // Standard output carries the results; it cannot carry the data too.
    if (options->json && options->toStdout)
        return UsageError(Words("option --json writes to standard output; --stdout and -o - cannot go with it"));
    // An empty path is still a given one, so it is told apart from no -o at all.
    if (options->outFile && options->outFile->empty())
        return UsageError(Words("option -o needs a path"));
    if (options->outFile && options->files.size() > 1)
        return UsageError(Words("option -o FILE is for one input only; use -d DIR"));
    // Comes last because its result is the function's result. outFile is unset here, as -o and -d
    // clear each other.
    if (options->outDir)
        return CheckOutputFolder(*options->outDir);
    return ExitDone;
}

int CheckPartsFormat(const CLIOPTIONS& options, EncodeFormat format)
{
    if (format != EncodeFormat::Base64 || !(options.parts || options.partLines.value_or(0) > 0))
        return ExitDone;
    return UsageError(Words("a base64 text has no parts: --parts and --part-lines are for uu, xx and yenc"));
}
