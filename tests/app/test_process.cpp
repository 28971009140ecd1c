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
        RunResult run = RunProgram(args, {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + config.path});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadWholeFile(tmp / "pic.bin"), bytes) << args.size() << " arguments";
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

// Ends a child of this test that still runs; one already waited for is left
// alone, since its number may belong to another process by now.
void Stop(pid_t pid)
{
    if (WaitFor(pid, 0) == -1) {
        kill(pid, SIGTERM);
        if (WaitFor(pid, 3000) == -1) {
            kill(pid, SIGKILL);
            WaitFor(pid, 3000);
        }
    }
}

TEST(Process, RealWindowOpensItsMenuFromTheKeyboard)
{
    std::map<std::string, std::string> tool;
    for (const char* name : {"Xvfb", "xdotool", "import", "identify", "timeout"}) {
        tool[name] = FindTool(name);
        if (tool[name].empty())
            GTEST_SKIP() << name << " is not installed";
    }

    // Xvfb picks a free display and writes its number to the pipe.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t server = Start({tool["Xvfb"], "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                         {}, pipeFds[1]);
    close(pipeFds[1]);
    std::string number;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeFds[0]);
    if (number.empty()) {
        Stop(server);
        GTEST_SKIP() << "Xvfb did not start";
    }
    std::string display = ":" + number;

    TempDir tmp;
    std::vector<std::string> env = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                    "XDG_CONFIG_HOME=" + tmp.path};
    pid_t program = Start({ZOLT_GUI_PATH}, env);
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
        std::string out = x({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program)}).out;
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
    int status = WaitFor(program, 10000);
    EXPECT_EQ(status, 0);
    Stop(program);
    Stop(server);
}

}  // namespace
