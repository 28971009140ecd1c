// The window program as a process: the command-line decode on the offscreen
// platform, and a real window on a virtual X display driven by the keyboard.
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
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
    WriteWholeFile(tmp / "two words.uue",
                   "From: someone\nSubject: a file\n\n" + UuText("pic.bin", bytes));
    // The desktop passes the path as one argument; a shell may split it at
    // the blank: both give the same command line.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{ZOLT_GUI_PATH, tmp / "two words.uue"},
          std::vector<std::string>{ZOLT_GUI_PATH, tmp / "two", "words.uue"}}) {
        unlink((tmp / "pic.bin").c_str());
        RunResult run = RunProgram(args, {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + config.path},
                                   "", 30);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadWholeFile(tmp / "pic.bin"), bytes) << args.size() << " arguments";
    }
}

TEST(Process, RealWindowOpensItsMenuFromTheKeyboard)
{
    std::map<std::string, std::string> tool;
    {
        ZOLT_TOOL(xvfb, "Xvfb");
        ZOLT_TOOL(xdotool, "xdotool");
        ZOLT_TOOL(import, "import");
        ZOLT_TOOL(identify, "identify");
        ZOLT_TOOL(timeout, "timeout");
        tool = {{"Xvfb", xvfb}, {"xdotool", xdotool}, {"import", import}, {"identify", identify},
                {"timeout", timeout}};
    }

    // The server and the program are stopped on every way out of the test.
    XvfbServer server(tool["Xvfb"]);
    ASSERT_NE(server.Display(), "") << "Xvfb did not start";
    const std::string display = server.Display();

    TempDir tmp;
    std::vector<std::string> env = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                    "XDG_CONFIG_HOME=" + tmp.path};
    ChildProcess program({ZOLT_GUI_PATH}, env);
    auto x = [&](const std::vector<std::string>& argv) {
        std::vector<std::string> withTimeout = {tool["timeout"], "20", tool[argv[0]]};
        withTimeout.insert(withTimeout.end(), argv.begin() + 1, argv.end());
        return RunProgram(withTimeout, {"DISPLAY=" + display});
    };

    RunResult found = x({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Zolterra$"});
    ASSERT_EQ(found.status, 0) << found.err;
    std::string id = found.out.substr(0, found.out.find('\n'));
    // Without a window manager the keyboard follows the pointer.
    x({"xdotool", "mousemove", "--window", id, "40", "40"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(x({"xdotool", "key", "alt+f"}).status, 0);
    // The open drop-down is a second window of the program.
    auto windows = [&] {
        std::string out = x({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.Pid())}).out;
        return std::count(out.begin(), out.end(), '\n');
    };
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (windows() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(windows(), 2) << "the File menu did not open";

    std::string shot = tmp / "shot.png";
    EXPECT_EQ(x({"import", "-window", "root", shot}).status, 0);
    ASSERT_TRUE(FileExists(shot));
    RunResult colours = x({"identify", "-format", "%k", shot});
    EXPECT_GT(std::atoi(colours.out.c_str()), 1) << colours.out;

    // Exit from the open File menu ends the program normally.
    x({"xdotool", "key", "x"});
    EXPECT_EQ(program.Wait(10000), 0);
}

}  // namespace
