// The settings store: the Settings record, its file in the Windows directory
// (the per-user config folder here), the load at start-up and the key-by-key
// writes made when the user confirms a change.
#include "settings/settings.h"

#include <cstdio>
#include <sys/stat.h>
#include <vector>

#include "log/log.h"
#include "log/messages.h"

SETTINGS Settings;

namespace {

const char PrefsSection[] = "ZoltPrefs";
const char SettingsBaseName[] = "ZOLTWORK";

std::string WindowsDirectory()
{
    std::vector<char> room(256);
    UINT length = GetWindowsDirectory(room.data(), static_cast<UINT>(room.size()));
    if (length >= room.size()) {
        room.resize(length + 1);
        GetWindowsDirectory(room.data(), static_cast<UINT>(room.size()));
    }
    return std::string(room.data());
}

// A profile string of any length: the room grows while the read fills it.
std::string ReadProfileText(const char* key, const std::string& path)
{
    std::vector<char> room(256);
    for (;;) {
        int copied = GetPrivateProfileString(PrefsSection, key, "", room.data(),
                                             static_cast<int>(room.size()), path.c_str());
        if (copied < static_cast<int>(room.size()) - 1)
            return std::string(room.data(), copied > 0 ? copied : 0);
        room.resize(room.size() * 2);
    }
}

void ReadSwitch(const char* key, int& value, const std::string& path)
{
    value = static_cast<int>(GetPrivateProfileInt(PrefsSection, key, value, path.c_str()));
}

// A write that fails is told to the user: the change then holds for this run
// only and would otherwise vanish unnoticed at the next start.
void WriteKey(const char* key, const char* text)
{
    std::string path = SettingsFilePath();
    if (!WritePrivateProfileString(PrefsSection, key, text, path.c_str()))
        LogLine("ERROR: could not save settings to %s: %s", path.c_str(), GetProfileError());
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string SettingsFilePath()
{
    return WindowsDirectory() + "/" + SettingsBaseName + ".INI";
}

std::optional<FAILURE> LoadSettings(InputFolderLine inputFolderLine)
{
    std::optional<FAILURE> failure;
    std::string path = SettingsFilePath();
    Settings.OutDir = ReadProfileText("OutDir", path);
    // A file that is there but cannot be taken is told once; the defaults
    // hold, as they do when there is no file.
    if (*GetProfileError()) {
        const std::string reason = Words("could not read settings from %s: %s", path.c_str(), GetProfileError());
        LogLine("ERROR: %s", reason.c_str());
        failure = FAILURE{FailureKind::Other, std::string(), 0, reason};
    }
    // A folder named without its '/' is that folder, not the one holding it.
    if (!Settings.OutDir.empty() && Settings.OutDir.back() != '/' && IsFolder(Settings.OutDir))
        Settings.OutDir += '/';
    if (!Settings.OutDir.empty())
        LogLine("Output directory set to %s", Settings.OutDir.c_str());
    else if (inputFolderLine == InputFolderLine::Logged)
        LogLine("Output directory set to input directory.");

    ReadSwitch("LaunchDecoded", Settings.LaunchDecoded, path);
    ReadSwitch("WriteFileSize", Settings.WriteFileSize, path);
    ReadSwitch("WriteTable", Settings.WriteTable, path);
    ReadSwitch("UseBackQuote", Settings.UseBackQuote, path);
    ReadSwitch("CheckFileSize", Settings.CheckFileSize, path);
    ReadSwitch("TestCheckSum", Settings.TestCheckSum, path);
    ReadSwitch("DragDropDecode", Settings.DragDropDecode, path);
    if (const std::optional<EncodeFormat> format = EncodeFormatNamed(ReadProfileText("Format", path)))
        Settings.Format = *format;
    ReadSwitch("PartLines", Settings.PartLines, path);
    if (Settings.PartLines < 0)
        Settings.PartLines = 0;
    return failure;
}

void WriteSwitch(const char* key, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    WriteKey(key, text);
}

void WriteOutDir()
{
    WriteKey("OutDir", Settings.OutDir.c_str());
}

void WriteFormat()
{
    WriteKey("Format", EncodeFormatName(Settings.Format));
}

void WritePartLines()
{
    WriteSwitch("PartLines", Settings.PartLines);
}
