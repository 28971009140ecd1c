// The window program's entry: starts Qt and hands the command line, the
// arguments after the program's name joined by single spaces, to WINMAIN.
#include <QApplication>
#include <string>
#include <vector>

#include "app/app.h"

int main(int argc, char** argv)
{
    QApplication::setApplicationName("zoltwork");
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName("org.zolterra.Zolterra");

    // Qt has taken its own options out of argv by now.
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    std::vector<char> cmdLine(line.begin(), line.end());
    cmdLine.push_back('\0');

    static char instanceToken;
    return WINMAIN(reinterpret_cast<HINSTANCE>(&instanceToken), nullptr, cmdLine.data(),
                   SW_SHOWNORMAL);
}
