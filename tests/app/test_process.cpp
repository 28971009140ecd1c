// The window program as a process: the command-line decode on the offscreen
// platform, start-up without a display, and a real window on a virtual X
// display (with a session bus for assistive technology) driven by the
// keyboard as a person would.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "apptest.h"

namespace {

TEST(Process, CommandLineDecodeEndsByItselfWithStatusZero)
{
    TempDir tmp;
    TempDir config;
    std::string bytes = RandomBytes(5000, 21);
    const std::string text = UuText("pic.bin", bytes);
    WriteWholeFile(tmp / "two words.uue", "From: someone\nSubject: a file\n\n" + text);
    const size_t half = text.find('\n', text.size() / 2) + 1;
    WriteWholeFile(tmp / "part 1.txt", "Subject: pic.bin (1/2)\n\n" + text.substr(0, half));
    WriteWholeFile(tmp / "part 2.txt", "Subject: pic.bin (2/2)\n\n" + text.substr(half));
    // Each argument is one path, blanks included; several are one set, whose
    // parts join in any order.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{ZOLT_GUI_PATH, tmp / "two words.uue"},
          std::vector<std::string>{ZOLT_GUI_PATH, tmp / "part 2.txt", tmp / "part 1.txt"}}) {
        unlink((tmp / "pic.bin").c_str());
        RunResult run = RunProgram(args, {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + config.path});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadWholeFile(tmp / "pic.bin"), bytes) << args.size() << " arguments";
    }
}

// With no display and no platform asked for, a file is still decoded, the
// questions answered as the console answers them and the exit status the
// console's; without a file the program says in one line what to do.
TEST(Process, WithoutADisplayAFileIsDecodedAsTheConsoleWould)
{
    TempDir tmp;
    TempDir config;
    std::string bytes = RandomBytes(2000, 3);
    WriteWholeFile(tmp / "in.uue", UuText("out.bin", bytes));
    const std::vector<std::string> noDisplay = {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY=",
                                                "XDG_CONFIG_HOME=" + config.path};
    std::string timeout = FindTool("timeout");
    ASSERT_FALSE(timeout.empty());
    RunResult run = RunProgram({timeout, "60", ZOLT_GUI_PATH, tmp / "in.uue"}, noDisplay);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadWholeFile(tmp / "out.bin"), bytes);
    EXPECT_NE(run.out.find("Processed 1 output file."), std::string::npos) << run.out;

    // An existing file is kept, as the console keeps it: a failed section.
    WriteWholeFile(tmp / "out.bin", "mine");
    run = RunProgram({timeout, "60", ZOLT_GUI_PATH, tmp / "in.uue"}, noDisplay);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(ReadWholeFile(tmp / "out.bin"), "mine");
    EXPECT_EQ(run.err.rfind("zoltwork: " + (tmp / "out.bin") + ": file exists, passed over\n", 0), 0u) << run.err;

    // A missing file: the picker is cancelled, and standard error says why.
    run = RunProgram({timeout, "60", ZOLT_GUI_PATH, tmp / "missing.uue"}, noDisplay);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("Decode cancelled."), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "zoltwork: " + (tmp / "missing.uue") + ": no such file\n");

    // An input without a section is named in its report.
    WriteWholeFile(tmp / "plain.txt", "no sections here\n");
    run = RunProgram({timeout, "60", ZOLT_GUI_PATH, tmp / "plain.txt"}, noDisplay);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zoltwork: " + (tmp / "plain.txt") + ": no encoded file found\n");

    // Several files are one set: a part missing from it is named in the
    // report of the input that ended the file.
    const std::string text = UuText("set.bin", RandomBytes(3000, 4));
    const size_t third = text.size() / 3;
    const size_t one = text.find('\n', third) + 1, two = text.find('\n', 2 * third) + 1;
    WriteWholeFile(tmp / "p1", "Subject: set.bin (1/3)\n\n" + text.substr(0, one));
    WriteWholeFile(tmp / "p3", "Subject: set.bin (3/3)\n\n" + text.substr(two));
    run = RunProgram({timeout, "60", ZOLT_GUI_PATH, "p3", "p1"}, noDisplay, tmp.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zoltwork: p1: set.bin is missing part 2 of 3\n");

    run = RunProgram({timeout, "60", ZOLT_GUI_PATH}, noDisplay);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zoltwork: no display: start it on a desktop, or use zoltwork-cli\n");
    EXPECT_EQ(run.out, "");
}

// --help and --version answer at once, on a display or without one; after
// "--" a path that starts with "--" is a file like any other.
// Ctrl+C while the command line's file keeps the decode waiting (a FIFO that
// no writer opens): the job stops, with and without a display, and the exit
// status says so.
TEST(Process, CtrlCStopsACommandLineDecodeThatWaitsForInput)
{
    TempDir tmp;
    TempDir config;
    const std::string fifo = tmp / "in.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::vector<std::string> env;
    } cases[] = {
        {"no display", {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_CONFIG_HOME=" + config.path}},
        {"a window", {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + config.path}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = tmp / "out.txt";
        ChildProcess program({"sh", "-c", "exec \"$0\" \"$1\" >\"$2\"", ZOLT_GUI_PATH, fifo, out}, c.env);
        // A writer can open the FIFO once the program reads it; it stays
        // open, writing nothing, so that the input neither comes nor ends.
        int writer = -1;
        for (int i = 0; i < 3000 && writer < 0; ++i) {
            writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(writer, 0);
        kill(program.Pid(), SIGINT);
        EXPECT_EQ(program.Wait(30000), 130);
        close(writer);
        if (c.env[0] == "QT_QPA_PLATFORM=") {
            EXPECT_NE(ReadWholeFile(out).find("Stopped by the user: " + fifo + " not read to its end."),
                      std::string::npos)
                << ReadWholeFile(out);
        }
    }
}

TEST(Process, HelpAndVersionPrintAndAPathFollowsTheirEnd)
{
    TempDir tmp;
    TempDir config;
    const std::vector<std::string> noDisplay = {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY=",
                                                "XDG_CONFIG_HOME=" + config.path};
    const std::vector<std::string> offscreen = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + config.path};
    const std::string version = "zoltwork 1.0.0\nCopyright (C) 2026 The Zolterra developers\n"
                                "License MIT: <https://opensource.org/licenses/MIT>\n";
    for (const std::vector<std::string>& env : {noDisplay, offscreen}) {
        RunResult run = RunProgram({ZOLT_GUI_PATH, "--version"}, env, tmp.path);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, version);
        EXPECT_EQ(run.err, "");
        run = RunProgram({ZOLT_GUI_PATH, "--help"}, env, tmp.path);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind("Usage: zoltwork [FILE...]\n       zoltwork -- FILE...\n", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("start with -- follow"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
    const RunResult full = RunProgram({"/bin/sh", "-c", std::string(ZOLT_GUI_PATH) + " --version >/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "zoltwork: standard output: No space left on device\n");

    const std::string bytes = RandomBytes(300, 5);
    for (const char* name : {"--help", "--version"}) {
        WriteWholeFile(tmp / name, UuText("out.bin", bytes));
        unlink((tmp / "out.bin").c_str());
        const RunResult run = RunProgram({ZOLT_GUI_PATH, "--", name}, noDisplay, tmp.path);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Processing input file: " + (tmp / name)), std::string::npos) << run.out;
        EXPECT_EQ(ReadWholeFile(tmp / "out.bin"), bytes) << name;
    }
}

// Everything the child needs is built before the fork: the test program has
// threads, so the child only calls what is safe there.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int fdOut = -1)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& mine : env)
            replaced |= entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own, so that what it starts goes with it.
        setpgid(0, 0);
        if (fdOut >= 0)
            dup2(fdOut, 3);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// The exit status; -1 while the process still runs after the time, -2 when
// it was killed, -3 when it has been waited for already.
int WaitFor(pid_t pid, int milliseconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        if (done < 0)
            return -3;
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Ends a child of this test and its process group if it still runs; one
// already waited for is left alone, since its number may belong to another
// process by now.
void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    if (WaitFor(pid, 0) == -1) {
        kill(-pid, SIGTERM);
        if (WaitFor(pid, 3000) == -1) {
            kill(-pid, SIGKILL);
            WaitFor(pid, 3000);
        }
    }
    // Whatever the group started and left behind.
    kill(-pid, SIGKILL);
}

// A line a child writes on its descriptor 3, read for at most the time.
std::string ReadLine(int fd, int milliseconds)
{
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            return "";
        char c;
        if (read(fd, &c, 1) != 1)
            return "";
        if (c == '\n')
            return line;
        line += c;
    }
}

bool RequireTools()
{
    const char* v = std::getenv("ZOLT_REQUIRE_TOOLS");
    return v && std::string(v) == "1";
}

// A virtual X display for one test, optionally with a session bus, and the
// window program on it; everything it started is stopped when it goes, on
// every path out of the test.
class XSession {
public:
    std::map<std::string, std::string> tool;
    std::string display;
    std::string bus;
    pid_t program = -1;
    TempDir config;
    // The session's own runtime folder: the accessibility bus puts its socket
    // there, and sessions that run at the same time must not share it.
    TempDir runtime;

    ~XSession()
    {
        Stop(program);
        Stop(busDaemon);
        Stop(server);
    }

    // The first of the tools that is not installed, or "".
    std::string Missing(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            tool[name] = name == "python3" && FileExists("/usr/bin/python3") ? "/usr/bin/python3" : FindTool(name);
            if (tool[name].empty())
                return name;
        }
        return "";
    }

    // Xvfb picks a free display and writes its number.
    bool StartServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        server = Start({tool["Xvfb"], "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
                       fds[1]);
        close(fds[1]);
        std::string number = ReadLine(fds[0], 10000);
        close(fds[0]);
        if (number.empty())
            return false;
        display = ":" + number;
        return true;
    }

    // A session bus of the test's own, on which assistive technology finds
    // its bus and the program.
    bool StartBus()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        chmod(runtime.path.c_str(), 0700);
        busDaemon = Start({tool["dbus-daemon"], "--session", "--nofork", "--nopidfile", "--print-address=3"},
                          {"XDG_RUNTIME_DIR=" + runtime.path}, fds[1]);
        close(fds[1]);
        bus = ReadLine(fds[0], 10000);
        close(fds[0]);
        return !bus.empty();
    }

    std::vector<std::string> Environment() const
    {
        std::vector<std::string> env = {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + config.path,
                                        "XDG_RUNTIME_DIR=" + runtime.path};
        if (!bus.empty())
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
        return env;
    }

    void StartProgram(const std::vector<std::string>& args = {}, const std::vector<std::string>& locale = {})
    {
        std::vector<std::string> argv = {ZOLT_GUI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = Environment();
        env.insert(env.end(), locale.begin(), locale.end());
        env.push_back("QT_QPA_PLATFORM=xcb");
        // With a bus of its own the program talks to assistive technology.
        if (!bus.empty())
            env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        program = Start(argv, env);
    }

    // A tool run against the display, for at most seconds.
    RunResult X(const std::vector<std::string>& argv, int seconds = 20)
    {
        std::vector<std::string> withTimeout = {tool["timeout"], std::to_string(seconds), tool[argv[0]]};
        withTimeout.insert(withTimeout.end(), argv.begin() + 1, argv.end());
        return RunProgram(withTimeout, Environment(), "", seconds + 10);
    }

    // The main window's id once it shows, with the keyboard on it (without a
    // window manager the keyboard follows the pointer). A machine busy with
    // the other test programs may take its time to start one.
    std::string MainWindowId()
    {
        RunResult found = X({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Zolterra$"}, 90);
        if (found.status != 0)
            return "";
        std::string id = found.out.substr(0, found.out.find('\n'));
        X({"xdotool", "mousemove", "--window", id, "60", "80"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return id;
    }

    int ProgramWindows()
    {
        std::string out = X({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program)}).out;
        return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    }

    // Waits at most ten seconds for the program to show that many windows.
    bool WaitForWindows(int count)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ProgramWindows() != count) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

private:
    pid_t server = -1;
    pid_t busDaemon = -1;
};

// Skips the test when a tool is missing, or fails it when the run asks for
// every tool (ZOLT_REQUIRE_TOOLS=1).
#define NEED_TOOLS(session, ...)                                                   \
    do {                                                                           \
        std::string missing_ = (session).Missing({__VA_ARGS__});                  \
        if (!missing_.empty()) {                                                   \
            if (RequireTools())                                                    \
                FAIL() << missing_ << " is not installed";                         \
            GTEST_SKIP() << missing_ << " is not installed";                       \
        }                                                                          \
    } while (0)

#define START_SERVER(session)                                                      \
    do {                                                                           \
        if (!(session).StartServer()) {                                            \
            if (RequireTools())                                                    \
                FAIL() << "Xvfb did not start";                                    \
            GTEST_SKIP() << "Xvfb did not start";                                  \
        }                                                                          \
    } while (0)



TEST(Process, RealWindowOpensItsMenuFromTheKeyboard)
{
    XSession x;
    NEED_TOOLS(x, "Xvfb", "xdotool", "import", "identify", "timeout");
    START_SERVER(x);
    x.StartProgram();
    std::string id = x.MainWindowId();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(x.X({"xdotool", "key", "alt+f"}).status, 0);
    // The open drop-down is a second window of the program.
    EXPECT_TRUE(x.WaitForWindows(2)) << "the File menu did not open";

    std::string shot = x.config / "shot.png";
    EXPECT_EQ(x.X({"import", "-window", "root", shot}).status, 0);
    ASSERT_TRUE(FileExists(shot));
    RunResult colours = x.X({"identify", "-format", "%k", shot});
    EXPECT_GT(std::atoi(colours.out.c_str()), 1) << colours.out;

    // Exit from the open File menu ends the program normally.
    x.X({"xdotool", "key", "x"});
    EXPECT_EQ(WaitFor(x.program, 10000), 0);
}

// The log text on the screen is smoothed: a band of it holds many greys
// between the text colour and the background.
TEST(Process, LogTextOnTheScreenIsAntialiased)
{
    XSession x;
    NEED_TOOLS(x, "Xvfb", "xdotool", "import", "identify", "convert", "timeout");
    START_SERVER(x);
    x.StartProgram();
    std::string id = x.MainWindowId();
    ASSERT_FALSE(id.empty());
    std::string shot = x.config / "window.png";
    std::string raw = x.config / "window.gray";
    // The first paint may come a moment after the window shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(x.X({"import", "-window", id, shot}).status, 0);
    RunResult size = x.X({"identify", "-format", "%w %h", shot});
    ASSERT_EQ(x.X({"convert", shot, "-colorspace", "Gray", "-depth", "8", "gray:" + raw}).status, 0);
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(size.out.c_str(), "%d %d", &width, &height), 2) << size.out;
    std::string pixels = ReadWholeFile(raw);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height);

    // Below the menu bar only the log is drawn: the lowest block of rows
    // that hold anything but the background is its one line of text.
    auto at = [&](int col, int row) { return static_cast<unsigned char>(pixels[static_cast<size_t>(row) * width + col]); };
    unsigned char background = at(width / 2, height - 2);
    auto inked = [&](int row) {
        for (int col = 0; col < width; ++col)
            if (at(col, row) != background)
                return true;
        return false;
    };
    int bottom = height - 1;
    while (bottom > 0 && !inked(bottom))
        --bottom;
    int top = bottom;
    while (top > 0 && inked(top - 1))
        --top;
    ASSERT_GT(bottom - top, 4) << "no band of text found";
    std::set<unsigned char> greys;
    for (int row = top; row <= bottom; ++row)
        for (int col = 0; col < width; ++col)
            greys.insert(at(col, row));
    EXPECT_GT(greys.size(), 4u) << "rows " << top << " to " << bottom;
}

// Over AT-SPI the window is a frame holding one menu bar with File,
// Preferences and Help, whose items are named without their shortcuts, and
// the log as a text that follows what is logged; the About box's icon is
// named.
TEST(Process, AccessibleTreeHoldsTheLogAndAllMenus)
{
    XSession x;
    NEED_TOOLS(x, "Xvfb", "xdotool", "dbus-daemon", "python3", "timeout");
    std::string script = std::string(ZOLT_SOURCE_DIR) + "/tests/app/atspi_tree.py";
    if (RunProgram({x.tool["python3"], "-c", "import gi; gi.require_version('Atspi', '2.0')"}).status != 0) {
        if (RequireTools())
            FAIL() << "python3-gi with Atspi is not installed";
        GTEST_SKIP() << "python3-gi with Atspi is not installed";
    }
    START_SERVER(x);
    ASSERT_TRUE(x.StartBus());
    x.StartProgram();
    ASSERT_FALSE(x.MainWindowId().empty());

    auto tree = [&] {
        RunResult run = x.X({"python3", script, "zoltwork", "10"});
        EXPECT_EQ(run.status, 0) << run.err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
    };
    auto logText = [](const QJsonArray& nodes) {
        for (const QJsonValue& v : nodes)
            if (v["name"].toString() == "Message log")
                return v["text"].toString();
        return QString("(no log)");
    };
    QJsonArray nodes = tree();
    QStringList menus;
    int barDepth = -1;
    for (const QJsonValue& v : nodes) {
        if (v["role"].toString() == "menu bar") {
            EXPECT_EQ(barDepth, -1) << "one menu bar";
            barDepth = v["depth"].toInt();
        } else if (barDepth >= 0 && v["depth"].toInt() == barDepth + 1 && v["role"].toString() == "menu item") {
            menus << v["name"].toString();
        }
    }
    EXPECT_EQ(menus, (QStringList{"File", "Preferences", "Help"}));
    EXPECT_EQ(logText(nodes), "Output directory set to input directory.");

    // The main window is a frame named by its title; a menu item's name is
    // its text alone, the shortcut beside it being its key binding.
    auto find = [](const QJsonArray& all, const QString& role, const QString& name) {
        for (const QJsonValue& v : all)
            if (v["role"].toString() == role && v["name"].toString() == name)
                return v.toObject();
        return QJsonObject();
    };
    EXPECT_EQ(find(nodes, "frame", "Zolterra")["depth"].toInt(), 1);
    for (const QJsonValue& v : nodes) {
        if (v["role"].toString() == "menu item") {
            EXPECT_FALSE(v["name"].toString().contains('\t')) << v["name"].toString().toStdString();
        }
    }
    QJsonObject index = find(nodes, "menu item", "Index");
    ASSERT_FALSE(index.isEmpty());
    EXPECT_TRUE(index["keys"].toString().contains("F1")) << index["keys"].toString().toStdString();

    // A cancelled Decode picker adds a line, which the text then holds.
    x.X({"xdotool", "key", "alt+f"});
    ASSERT_TRUE(x.WaitForWindows(2));
    x.X({"xdotool", "key", "d"});
    ASSERT_TRUE(x.WaitForWindows(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    x.X({"xdotool", "key", "Escape"});
    ASSERT_TRUE(x.WaitForWindows(1));
    EXPECT_EQ(logText(tree()), "Output directory set to input directory.\nDecode cancelled.");

    // F1 still reaches the program's accelerator: the help opens, and Return
    // closes it. The About box's icon carries a name.
    x.X({"xdotool", "key", "F1"});
    ASSERT_TRUE(x.WaitForWindows(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x.X({"xdotool", "key", "Return"});
    ASSERT_TRUE(x.WaitForWindows(1));
    x.X({"xdotool", "key", "alt+h"});
    ASSERT_TRUE(x.WaitForWindows(2));
    x.X({"xdotool", "key", "a"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(x.X({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^About Zolterra$"}).status, 0);
    QJsonArray about = tree();
    EXPECT_EQ(find(about, "dialog", "About Zolterra")["depth"].toInt(), 1);
    EXPECT_EQ(find(about, "image", "Zolterra icon")["depth"].toInt(), 2);
    for (const QJsonValue& v : about) {
        if (v["role"].toString() == "image") {
            EXPECT_FALSE(v["name"].toString().isEmpty());
        }
    }
    x.X({"xdotool", "key", "Escape"});
    EXPECT_TRUE(x.WaitForWindows(1));
}

// Opened with a file on a desktop, the result shows as a notification
// (a fake service on the session's own bus records it and answers as told):
// the count and the folder, the log offered when a section failed, the
// program gone once the notification closes or its time is up, the window
// with the run's log after the action; the run's status in every case.
TEST(Process, CommandLineDecodeEndsInANotification)
{
    XSession x;
    NEED_TOOLS(x, "Xvfb", "xdotool", "dbus-daemon", "python3", "timeout");
    if (RunProgram({x.tool["python3"], "-c", "from gi.repository import Gio"}).status != 0) {
        if (RequireTools())
            FAIL() << "python3-gi is not installed";
        GTEST_SKIP() << "python3-gi is not installed";
    }
    START_SERVER(x);
    ASSERT_TRUE(x.StartBus());
    const std::string fake = std::string(ZOLT_SOURCE_DIR) + "/tests/app/fake_notifications.py";
    const std::string good = UuText("pic.bin", RandomBytes(300, 5));
    // A section cut before its end line is published partial.
    const std::string cut = good.substr(0, good.find("\n`"));
    struct CASE {
        const char* answer;  // the fake's, "" for no service at all
        bool fails;
        bool offersLog;
        int status;
    } cases[] = {
        {"close", false, false, 0},
        {"silent", false, false, 0},
        {"close", true, true, 1},
        {"action", true, true, 1},
        {"", true, false, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.fails ? " failed" : " complete"));
        TempDir tmp;
        const std::string record = tmp / "calls.json";
        pid_t service = -1;
        if (*c.answer) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            service = Start({x.tool["python3"], fake, record, c.answer}, x.Environment(), fds[1]);
            close(fds[1]);
            EXPECT_EQ(ReadLine(fds[0], 20000), "ready");
            close(fds[0]);
        }
        WriteWholeFile(tmp / "in.uue", c.fails ? cut : good);
        x.StartProgram({tmp / "in.uue"});
        if (std::string(c.answer) == "action") {
            // The window comes back with the log of the run; Exit ends it.
            ASSERT_FALSE(x.MainWindowId().empty());
            x.X({"xdotool", "key", "alt+f"});
            EXPECT_TRUE(x.WaitForWindows(2));
            x.X({"xdotool", "key", "x"});
        }
        EXPECT_EQ(WaitFor(x.program, 40000), c.status);
        Stop(service);
        EXPECT_TRUE(FileExists(tmp / "pic.bin"));
        if (!*c.answer)
            continue;
        std::istringstream calls(ReadWholeFile(record));
        std::string line;
        ASSERT_TRUE(std::getline(calls, line));
        const QJsonObject shown = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        EXPECT_EQ(shown["summary"].toString(), "Decoded in.uue");
        EXPECT_EQ(shown["body"].toString().toStdString(),
                  "Files written: 1\nFolder: " + tmp.path + (c.fails ? "\nSome sections failed." : ""));
        EXPECT_EQ(shown["actions"].toArray().size(), c.offersLog ? 2 : 0);
        // Unanswered, the program closes it itself when its time is up.
        const bool closedByProgram = std::getline(calls, line) && line.find("closed") != std::string::npos;
        EXPECT_EQ(closedByProgram, std::string(c.answer) == "silent");
    }
}

// Ctrl+C puts the whole log on the desktop's clipboard.
// Started in a German locale, the window speaks German: its menus, its log
// and the log's name for assistive technology.
TEST(Process, GermanLocaleShowsGermanMenus)
{
    XSession x;
    NEED_TOOLS(x, "Xvfb", "xdotool", "dbus-daemon", "python3", "timeout");
    std::string script = std::string(ZOLT_SOURCE_DIR) + "/tests/app/atspi_tree.py";
    if (RunProgram({x.tool["python3"], "-c", "import gi; gi.require_version('Atspi', '2.0')"}).status != 0) {
        if (RequireTools())
            FAIL() << "python3-gi with Atspi is not installed";
        GTEST_SKIP() << "python3-gi with Atspi is not installed";
    }
    START_SERVER(x);
    ASSERT_TRUE(x.StartBus());
    x.StartProgram({}, {"LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LANG=de_DE.UTF-8"});
    ASSERT_FALSE(x.MainWindowId().empty());
    RunResult run = x.X({"python3", script, "zoltwork", "10"});
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonArray nodes = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
    QStringList menus, items;
    int barDepth = -1;
    QString log;
    for (const QJsonValue& v : nodes) {
        if (v["role"].toString() == "menu bar")
            barDepth = v["depth"].toInt();
        else if (v["role"].toString() == "menu item" && barDepth >= 0 && v["depth"].toInt() == barDepth + 1)
            menus << v["name"].toString();
        else if (v["role"].toString() == "menu item")
            items << v["name"].toString();
        if (v["name"].toString() == "Meldungsprotokoll")
            log = v["text"].toString();
    }
    EXPECT_EQ(menus, (QStringList{"Datei", "Einstellungen", "Hilfe"}));
    for (const char* item : {"Dekodieren...", "Kodieren...", "Beenden", "Ausgabeordner...", "Inhalt", "Über Zolterra..."})
        EXPECT_TRUE(items.contains(QString::fromUtf8(item))) << item << ": " << items.join(", ").toStdString();
    EXPECT_EQ(log, QString::fromUtf8("Ausgabeordner ist der Ordner der Eingabedatei."));
}

TEST(Process, CopyAllReachesTheDesktopClipboard)
{
    XSession x;
    NEED_TOOLS(x, "Xvfb", "xdotool", "xclip", "timeout");
    START_SERVER(x);
    x.StartProgram();
    ASSERT_FALSE(x.MainWindowId().empty());
    x.X({"xdotool", "key", "ctrl+c"});
    RunResult clip;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        clip = x.X({"xclip", "-o", "-selection", "clipboard"});
    } while (clip.out.empty() && std::chrono::steady_clock::now() < end);
    EXPECT_EQ(clip.out, "Output directory set to input directory.");
}

// The About box closes on Escape; in Drag Drop Action the arrow keys select
// the other radio button, which OK then stores.
TEST(Process, AboutClosesOnEscapeAndArrowsSelectTheDropAction)
{
    XSession x;
    NEED_TOOLS(x, "Xvfb", "xdotool", "timeout");
    START_SERVER(x);
    x.StartProgram();
    ASSERT_FALSE(x.MainWindowId().empty());

    x.X({"xdotool", "key", "alt+h"});
    ASSERT_TRUE(x.WaitForWindows(2));
    x.X({"xdotool", "key", "a"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(x.WaitForWindows(2)) << "About is open, the menu closed";
    RunResult about = x.X({"xdotool", "search", "--onlyvisible", "--name", "^About Zolterra$"});
    ASSERT_EQ(about.status, 0);
    x.X({"xdotool", "key", "Escape"});
    EXPECT_TRUE(x.WaitForWindows(1)) << "Escape closed About";

    // The closed box gave the keyboard back to the main window, and so do a
    // cancelled picker and a message box (there is no window manager to do
    // it): each next key reaches the main window only if the one before did.
    x.X({"xdotool", "key", "alt+f"});
    ASSERT_TRUE(x.WaitForWindows(2));
    x.X({"xdotool", "key", "d"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(x.X({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Open$"}).status, 0);
    x.X({"xdotool", "key", "Escape"});
    ASSERT_TRUE(x.WaitForWindows(1));
    x.X({"xdotool", "key", "F1"});
    ASSERT_TRUE(x.WaitForWindows(2)) << "the picker gave the keyboard back";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x.X({"xdotool", "key", "Return"});
    ASSERT_TRUE(x.WaitForWindows(1));
    x.X({"xdotool", "key", "alt+p"});
    ASSERT_TRUE(x.WaitForWindows(2));
    x.X({"xdotool", "key", "r"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(x.X({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Drag Drop Action$"}).status, 0);
    // OK has the focus; two tabs reach Decode Files, Down selects Encode.
    x.X({"xdotool", "key", "Tab", "Tab", "Down", "Return"});
    EXPECT_TRUE(x.WaitForWindows(1));
    std::string ini = ReadWholeFile(x.config / "zolterra/ZOLTWORK.INI");
    EXPECT_NE(ini.find("DragDropDecode=0"), std::string::npos) << ini;
}

}  // namespace
