// Opening a decoded file with the program the profile associates with its
// extension, or running it, once the user agrees, when it is a program.
#include "decode/launch.h"

#include <cstring>
#include <string>

#include "log/appstate.h"
#include "platform/winapi.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void UpperCase(char* text)
{
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z')
            *text = static_cast<char>(*text - 'a' + 'A');
}

}  // namespace

void LaunchDecodedFile(const char* outputPath, const char* nameExtension)
{
    char bare[4] = "";
    if (nameExtension[0] == '.')
        ++nameExtension;
    std::strncpy(bare, nameExtension, 3);

    char programs[80];
    GetProfileString("Windows", "Programs", "", programs, sizeof programs);
    UpperCase(programs);
    UpperCase(bare);

    std::string path = outputPath;
    // A substring test, as the profile's list has always been read: an empty
    // extension is found in any list.
    if (std::strstr(programs, bare)) {
        std::string question = path + " is a program. Do you want to run it?";
        if (MessageBox(MainWindow, question.c_str(), "Zolterra", MB_YESNO) != IDYES)
            return;
        // A bare name would be looked up among the installed programs.
        if (path.find('/') == std::string::npos)
            path = "./" + path;
        WinExec(path.c_str(), SW_SHOWNORMAL);
        return;
    }

    char entry[80];
    GetProfileString("Extensions", bare, "", entry, sizeof entry);
    const char* start = entry;
    while (IsBlank(*start))
        ++start;
    const char* end = start;
    while (*end && !IsBlank(*end))
        ++end;
    if (end == start)
        return;

    // The path is the program's one argument; one that begins with '-' must
    // not be taken for an option.
    if (path[0] == '-')
        path = "./" + path;
    std::string command(start, end);
    command += ' ';
    command += path;
    WinExec(command.c_str(), SW_SHOWNORMAL);
}
