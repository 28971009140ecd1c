// The console program's documentation as installed: both man pages render
// without a warning, and every option that --help lists is in the man page
// and offered by the bash completion.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

const std::string ManDir = std::string(ZOLT_SOURCE_DIR) + "/docs/man/";
const std::string Completion = std::string(ZOLT_SOURCE_DIR) + "/cli/completion/zoltwork-cli";

std::set<std::string> LongOptions(const std::string& text)
{
    std::set<std::string> found;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// The words the completion offers, sorted, for the command line words, the
// last one being completed, run in folder.
std::vector<std::string> Complete(const std::vector<std::string>& words, const std::string& folder)
{
    std::string script = "source '" + Completion + "'; COMP_WORDS=(";
    for (const auto& w : words)
        script += "'" + w + "' ";
    script += "); COMP_CWORD=" + std::to_string(words.size() - 1)
              + "; _zoltwork_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
    RunResult r = RunProgram({FindTool("bash"), "-c", script}, {}, folder);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> offered;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            offered.push_back(line);
    // compgen lists files in the folder's order.
    std::sort(offered.begin(), offered.end());
    return offered;
}

// What an interactive bash makes of a line typed up to a Tab in folder, on
// a pseudo-terminal as a user types it: the line's words as printf '[%s]'
// shows them, once the completion is done and the line is run. Every read
// is bounded.
const char TypeLine[] = R"(
import os, pty, select, sys, time
bash, completion, folder, typed = sys.argv[1:5]
pid, fd = pty.fork()
if pid == 0:
    os.chdir(folder)
    os.environ.update(PS1='$ ', TERM='dumb', INPUTRC='/dev/null', HOME=folder)
    os.execv(bash, [bash, '--norc', '--noprofile', '-i'])
def read_until(marker):
    seen = b''
    end = time.monotonic() + 20
    while marker not in seen and time.monotonic() < end:
        if select.select([fd], [], [], 0.2)[0]:
            try:
                seen += os.read(fd, 4096)
            except OSError:
                break
    return seen
os.write(fd, b"source '" + completion.encode() + b"'; echo REA''DY\n")
read_until(b'READY')
# Readline completes at the Tab before it reads on: the keys after it
# print the completed line's words.
os.write(fd, typed.encode() + b"\t\x01printf '<%s>' \x05; echo '|DONE'\n")
out = read_until(b'|DONE\r\n').decode(errors='replace')
lines = [l for l in out.split('\r\n') if l.endswith('|DONE') and not l.startswith('$ ')]
print(lines[-1][:-5] if lines else out)
os.write(fd, b'exit\n')
)";

std::string TypedWithTab(const std::string& python, const std::string& bash, const std::string& typed,
                         const std::string& folder)
{
    RunResult r = RunProgram({python, "-c", TypeLine, bash, Completion, folder, typed});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
}

std::string Help(const std::string& command)
{
    RunResult r = RunProgram({ZOLT_CLI_PATH, command, "--help"}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.status, 0);
    return r.out;
}

}  // namespace

TEST(ConsoleDocs, ManPagesRenderWithoutWarnings)
{
    ZOLT_TOOL(groff, "groff");
    for (const char* page : {"zoltwork-cli.1", "zoltwork.1"}) {
        SCOPED_TRACE(page);
        RunResult r = RunProgram({groff, "-ww", "-man", "-Tutf8", ManDir + page});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_GT(r.out.size(), 1000u);
    }
}

// Each page is dated in full, says how the encoded text is laid out, and
// points to the format's own pages.
TEST(ConsoleDocs, ManPagesGiveTheDateTheTextsLayoutAndTheFormatsPages)
{
    ZOLT_TOOL(groff, "groff");
    for (const char* page : {"zoltwork-cli.1", "zoltwork.1"}) {
        SCOPED_TRACE(page);
        RunResult r = RunProgram({groff, "-man", "-Tascii", "-P", "-cbou", ManDir + page});
        // Words as the reader sees them, wherever the lines break.
        const std::string text = std::regex_replace(r.out, std::regex("\\s+"), " ");
        EXPECT_TRUE(std::regex_search(text, std::regex(" [0-9]{4}-[0-9]{2}-[0-9]{2} [A-Z-]+\\(1\\) $")))
            << text.substr(text.size() - 80);
        for (const char* words : {"ends with CR LF", "mode 600, or 400 for an input", "uuencode(1), uudecode(1), uuencode(5)"})
            EXPECT_NE(text.find(words), std::string::npos) << words;
    }
}

TEST(ConsoleDocs, EveryOptionOfTheHelpIsInTheManPageAndTheCompletion)
{
    ZOLT_TOOL(groff, "groff");
    ZOLT_TOOL(bash, "bash");
    // The rendered page: roff writes a minus as \-.
    RunResult page = RunProgram({groff, "-man", "-Tascii", "-P", "-cbou", ManDir + "zoltwork-cli.1"});
    const std::set<std::string> documented = LongOptions(page.out);
    TempDir dir;
    const std::set<std::string> listed = LongOptions(Help("encode"));
    ASSERT_GT(listed.size(), 15u);
    // Each command completes its own options; together they are the help's.
    std::set<std::string> offered;
    for (const char* command : {"encode", "decode"})
        for (std::string word : Complete({"zoltwork-cli", command, "--"}, dir.path))
            offered.insert(word.substr(0, word.find('=')));
    for (const std::string& option : listed) {
        EXPECT_TRUE(documented.count(option)) << option << " is not in the man page";
        EXPECT_TRUE(offered.count(option)) << option << " is not completed";
    }
    for (const std::string& option : offered)
        EXPECT_TRUE(listed.count(option)) << option << " is completed but not an option";
}

TEST(ConsoleDocs, CompletionOffersCommandsFoldersAndFiles)
{
    ZOLT_TOOL(bash, "bash");
    TempDir dir;
    std::filesystem::create_directory(dir / "outdir");
    WriteWholeFile(dir / "one.uue", "");
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> offered;
    } cases[] = {
        {{"zoltwork-cli", "de"}, {"decode"}},
        {{"zoltwork-cli", "decode", "--che"}, {"--check-size", "--checksums"}},
        {{"zoltwork-cli", "encode", "--ta"}, {"--table"}},
        {{"zoltwork-cli", "encode", "--che"}, {}},
        {{"zoltwork-cli", "decode", "-d", "o"}, {"outdir"}},
        {{"zoltwork-cli", "decode", "-o", "o"}, {"one.uue", "outdir"}},
        {{"zoltwork-cli", "decode", "--output-dir", "=", "o"}, {"outdir"}},
        {{"zoltwork-cli", "decode", "-q", "on"}, {"one.uue"}},
        {{"zoltwork-cli", "decode", "--", "-"}, {}},
        {{"zoltwork-cli", "-q", "-d", "outdir", "de"}, {"decode"}},
        {{"zoltwork-cli", "--output-dir", "=", "outdir", "decode", "--che"}, {"--check-size", "--checksums"}},
        {{"zoltwork-cli", "-q", "--ver"}, {"--version"}},
        {{"zoltwork-cli", "encode", "--format", "=", "b"}, {"base64"}},
        {{"zoltwork-cli", "encode", "--format", ""}, {"base64", "uu", "xx", "yenc"}},
        {{"zoltwork-cli", "decode", "--fo"}, {}},
        {{"zoltwork-cli", "--format", "=", "yenc", "en"}, {"encode"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.back());
        EXPECT_EQ(Complete(c.words, dir.path), c.offered);
    }
}

// Names with spaces and shell characters stay one word, however the user
// began to quote them.
TEST(ConsoleDocs, CompletionQuotesNamesOnATerminal)
{
    ZOLT_TOOL(bash, "bash");
    ZOLT_TOOL(python, "python3");
    TempDir dir;
    WriteWholeFile(dir / "my report (final).uue", "");
    std::filesystem::create_directory(dir / "out dir");
    const struct {
        std::string typed;
        std::string words;
    } cases[] = {
        {"zoltwork-cli decode my", "<zoltwork-cli><decode><my report (final).uue>"},
        {"zoltwork-cli decode my\\ rep", "<zoltwork-cli><decode><my report (final).uue>"},
        {"zoltwork-cli decode 'my", "<zoltwork-cli><decode><my report (final).uue>"},
        {"zoltwork-cli decode \"my r", "<zoltwork-cli><decode><my report (final).uue>"},
        {"zoltwork-cli decode -d ou", "<zoltwork-cli><decode><-d><out dir/>"},
        {"zoltwork-cli -q de", "<zoltwork-cli><-q><decode>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(TypedWithTab(python, bash, c.typed, dir.path), c.words);
    }
}

TEST(ConsoleDocs, CompletionOffersShortOptionsOfTheCommand)
{
    ZOLT_TOOL(bash, "bash");
    TempDir dir;
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> offered;
    } cases[] = {
        {{"zoltwork-cli", "encode", "-"}, {"-d", "-h", "-n", "-o", "-q"}},
        {{"zoltwork-cli", "decode", "-"}, {"-d", "-h", "-j", "-o", "-q"}},
        {{"zoltwork-cli", "-"}, {"-d", "-h", "-o", "-q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[1]);
        std::vector<std::string> shortOnes;
        for (const std::string& word : Complete(c.words, dir.path))
            if (word.size() == 2)
                shortOnes.push_back(word);
        EXPECT_EQ(shortOnes, c.offered);
    }
}
