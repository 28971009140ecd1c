// The window program's entry: starts Qt and hands the command line to
// WINMAIN as a list of files: one argument after the program's name is one
// path, blanks included; several are several files, one set.
//
// Where no display can be opened Qt would abort. Unless the user chose a Qt
// platform, the desktop's platforms are tried in turn with the offscreen one
// last: there a file named on the command line is decoded without a window,
// its questions answered and its exit status given as the console program
// does; without a file there is nothing to show, and the program says so.
//
// --help and --version as the first argument are answered before Qt starts,
// so they need no display; a path that starts with "--" follows "--".
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "app/apphost.h"
#include "app/appstate.h"
#include "console/console.h"
#include "jobs/inputfile.h"
#include "jobs/paths.h"
#include "jobs/stop.h"
#include "res/helptexts.h"

namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// True when the platforms to try were chosen here.
bool ChoosePlatforms()
{
    if (Set("QT_QPA_PLATFORM"))
        return false;
    std::string platforms;
    if (Set("WAYLAND_DISPLAY"))
        platforms += "wayland;";
    if (Set("DISPLAY"))
        platforms += "xcb;";
    platforms += "offscreen";
    setenv("QT_QPA_PLATFORM", platforms.c_str(), 1);
    return true;
}

// Qt's notes while it starts (a display it could not reach, say) are held
// back until it is known whether there is a desktop; without one they would
// bury the one line that matters, and so are the notes that follow.
std::vector<QString> HeldNotes;
bool Holding = true;
QtMessageHandler DefaultHandler = nullptr;

void HoldNotes(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        if (DefaultHandler)
            DefaultHandler(type, context, text);
        else
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    } else if (Holding) {
        HeldNotes.push_back(text);
    }
}

// A text that standard output did not take whole is a failure.
int Printed(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, LoadFormat("zoltwork: standard output: %s\n"), std::strerror(errno));
    return 1;
}

// Ctrl+C in the terminal stops a running job as File > Stop does; with no
// job running, or at a second Ctrl+C, it ends the program as it always does.
void OnInterrupt(int)
{
    if (!App.JobRunning || StopRequested) {
        signal(SIGINT, SIG_DFL);
        raise(SIGINT);
        return;
    }
    StopRequested = 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0)
        return Printed(LoadFormat(WindowUsage));
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0)
        return Printed(VersionText("zoltwork"));
    bool chosen = ChoosePlatforms();
    DefaultHandler = qInstallMessageHandler(HoldNotes);
    QApplication::setApplicationName("zoltwork");
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName("org.zolterra.Zolterra");
    // Qt's own texts (the pickers, the message boxes' buttons) in the
    // resources' language, from Qt's translations where they are installed.
    QTranslator qtTexts;
    if (PRIMARYLANGID(GetThreadUILanguage()) == LANG_GERMAN
        && qtTexts.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    // Programs launched from here choose their own platform.
    if (chosen)
        unsetenv("QT_QPA_PLATFORM");
    bool headless = chosen && QGuiApplication::platformName() == QLatin1String("offscreen");
    Holding = false;
    if (!headless) {
        qInstallMessageHandler(DefaultHandler);
        for (const QString& note : HeldNotes)
            std::fprintf(stderr, "%s\n", note.toLocal8Bit().constData());
    }
    HeldNotes.clear();

    // Qt has taken its own options out of argv by now.
    const int first = argc > 1 && std::strcmp(argv[1], "--") == 0 ? 2 : 1;
    std::string line;
    for (int i = first; i < argc; ++i) {
        if (!*argv[i])
            continue;
        line += argv[i];
        line += '\0';
    }
    if (headless && line.empty()) {
        std::fputs(LoadFormat("zoltwork: no display: start it on a desktop, or use zoltwork-cli\n"), stderr);
        return 1;
    }
    if (headless) {
        SetReportProgram("zoltwork");
        StartConsoleLog(STDOUT_FILENO, false);
        static CONSOLEHOST consoleHost(false);
        App.Host = &consoleHost;
        // The inputs the failures are about, as they were named.
        SetReportInput(argv[first], AbsolutePath(argv[first]));
        for (int i = first; i < argc; ++i)
            AddReportInput(argv[i], AbsolutePath(argv[i]));
    }
    std::vector<char> cmdLine(line.begin(), line.end());
    cmdLine.push_back('\0');
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);

    static char instanceToken;
    int status = WINMAIN(reinterpret_cast<HINSTANCE>(&instanceToken), nullptr, cmdLine.data(),
                         SW_SHOWNORMAL);
    if (headless)
        FlushConsoleLog();
    // A file decoded from the command line gives the run's status, with a
    // window or without.
    if (!line.empty() && status == 0 && App.CmdLineResult != DecodeResult::Complete)
        status = 1;
    // Stopped by the user, as a shell tells an interrupted command.
    if (!line.empty() && App.CmdLineResult == DecodeResult::Stopped)
        status = 130;
    return status;
}
