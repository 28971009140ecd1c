// The profile functions: reading by the Windows rules, writing that keeps the
// rest of the file, safe replacement, the config folder and WIN.INI.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/internal.h"
#include "platform/winapi.h"
#include "testutil.h"

namespace {

const char kFixture[] =
    "; settings\n"
    "Stray=before any section\n"
    "[ZoltPrefs]\n"
    "  OutDir = /home/user/out/   \n"
    "LaunchDecoded=1\n"
    "Num1=12abc\n"
    "Num2=-3\n"
    "Num3=abc\n"
    "Num4=\t+7 \n"
    "Empty=\n"
    ";Commented=5\n"
    "no equals sign here\n"
    "[Other]\n"
    "OutDir=other\n";

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.push_back(entry->d_name);
    closedir(dir);
    return names;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(PrivateProfile, ReadsStringsByTheWindowsRules)
{
    TempDir dir;
    std::string file = dir / "ZOLTWORK.INI";
    WriteWholeFile(file, kFixture);
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        int size;
        const char* file;  // nullptr: the fixture
        const char* value;
    } cases[] = {
        {"ZoltPrefs", "OutDir", "d", 256, nullptr, "/home/user/out/"},
        {"zoltprefs", "OUTDIR", "d", 256, nullptr, "/home/user/out/"},
        {"Other", "outdir", "d", 256, nullptr, "other"},
        {"ZoltPrefs", "Empty", "d", 256, nullptr, ""},
        {"ZoltPrefs", "Missing", "dflt", 256, nullptr, "dflt"},
        {"ZoltPrefs", "Missing", nullptr, 256, nullptr, ""},
        {"ZoltPrefs", "Commented", "d", 256, nullptr, "d"},
        {"ZoltPrefs", "Stray", "d", 256, nullptr, "d"},
        {"NoSection", "OutDir", "d", 256, nullptr, "d"},
        {"ZoltPrefs", "OutDir", "d", 5, nullptr, "/hom"},
        {"ZoltPrefs", "OutDir", "d", 1, nullptr, ""},
        {"ZoltPrefs", "Missing", "default", 4, nullptr, "def"},
        {"ZoltPrefs", "OutDir", "d", 256, "/no/such/file.ini", "d"},
    };
    for (const Case& c : cases) {
        char buffer[256];
        std::memset(buffer, 'X', sizeof buffer);
        int n = GetPrivateProfileString(c.section, c.key, c.def, buffer, c.size,
                                        c.file ? c.file : file.c_str());
        EXPECT_STREQ(buffer, c.value) << c.section << "/" << c.key << " size " << c.size;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.value))) << c.section << "/" << c.key;
    }
}

TEST(PrivateProfile, ReadsIntegersFromTheSignAndLeadingDigits)
{
    TempDir dir;
    std::string file = dir / "ZOLTWORK.INI";
    WriteWholeFile(file, kFixture);
    struct Case {
        const char* key;
        int def;
        int value;
    } cases[] = {
        {"LaunchDecoded", 5, 1}, {"Num1", 5, 12}, {"Num2", 5, -3}, {"Num3", 5, 0},
        {"Num4", 5, 7},          {"Empty", 5, 0}, {"Missing", 5, 5}, {"Commented", 9, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("ZOLTPREFS", c.key, c.def, file.c_str())), c.value)
            << c.key;
    EXPECT_EQ(GetPrivateProfileInt("ZoltPrefs", "Num1", 4, (dir / "absent.ini").c_str()), 4u);
}

TEST(PrivateProfile, WritesChangeOnlyWhatTheyMust)
{
    struct Case {
        const char* what;
        const char* before;  // nullptr: no file
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"new file", nullptr, "S", "K", "V", "[S]\nK=V\n"},
        {"replace in place", "; c\n[S]\n  K = old \nX=1\n", "S", "K", "new", "; c\n[S]\n  K = new\nX=1\n"},
        {"replace ignores case", "[zoltprefs]\noutdir=a\n", "ZoltPrefs", "OutDir", "b", "[zoltprefs]\noutdir=b\n"},
        {"new key after the last key", "[S]\nA=1\n; note\n\n[T]\nB=2\n", "S", "K", "V",
         "[S]\nA=1\nK=V\n; note\n\n[T]\nB=2\n"},
        {"new key in empty section", "[S]\n[T]\n", "S", "K", "V", "[S]\nK=V\n[T]\n"},
        {"new section at the end", "; top\n[S]\nA=1\n", "T", "K", "V", "; top\n[S]\nA=1\n\n[T]\nK=V\n"},
        {"CRLF new key", "[S]\r\nA=1\r\n", "S", "K", "V", "[S]\r\nA=1\r\nK=V\r\n"},
        {"CRLF replace", "[S]\r\nA=1\r\n\r\n", "S", "A", "2", "[S]\r\nA=2\r\n\r\n"},
        {"CRLF new section", "[S]\r\nA=1\r\n", "T", "K", "V", "[S]\r\nA=1\r\n\r\n[T]\r\nK=V\r\n"},
        {"no final line end", "[S]\nA=1", "S", "K", "V", "[S]\nA=1\nK=V\n"},
        {"empty value", "[S]\nA=1\n", "S", "A", "", "[S]\nA=\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string file = dir / "P.INI";
        if (c.before)
            WriteWholeFile(file, c.before);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str())) << c.what;
        EXPECT_EQ(ReadWholeFile(file), c.after) << c.what;
        char buffer[64];
        GetPrivateProfileString(c.section, c.key, "unset", buffer, sizeof buffer, file.c_str());
        EXPECT_STREQ(buffer, c.value) << c.what;
        EXPECT_EQ(FolderEntries(dir.path).size(), 1u) << c.what << ": no temporary file left";
    }
}

TEST(PrivateProfile, RefusesLineBreaksLinksAndReadOnlyFiles)
{
    TempDir dir;
    std::string file = dir / "P.INI";
    WriteWholeFile(file, "[S]\nA=1\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "A", "two\nlines"}, {"S", "A", "cr\rhere"}, {"S", "A\nB", "v"}, {"S\r\n[T]", "A", "v"},
        {"S", "A", nullptr},      {nullptr, "A", "v"},    {"S", nullptr, "v"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()));
    EXPECT_EQ(ReadWholeFile(file), "[S]\nA=1\n");

    WriteWholeFile(dir / "target.ini", "[S]\nA=1\n");
    symlink((dir / "target.ini").c_str(), (dir / "link.ini").c_str());
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "2", (dir / "link.ini").c_str()));
    EXPECT_EQ(ReadWholeFile(dir / "target.ini"), "[S]\nA=1\n");
    struct stat st;
    ASSERT_EQ(lstat((dir / "link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";

    chmod(file.c_str(), 0444);
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "2", file.c_str())) << "read-only";
    EXPECT_EQ(ReadWholeFile(file), "[S]\nA=1\n");
}

TEST(PrivateProfile, CreatesPrivateFoldersAndKeepsTheFileMode)
{
    TempDir dir;
    std::string folder = dir / "config/zolterra";
    mode_t saved = umask(022);
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "V", (folder + "/NEW.INI").c_str()));
    umask(saved);
    EXPECT_EQ(ModeOf(dir / "config"), 0700u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(folder + "/NEW.INI"), 0600u);

    WriteWholeFile(folder + "/OLD.INI", "[S]\nK=1\n");
    chmod((folder + "/OLD.INI").c_str(), 0640);
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "2", (folder + "/OLD.INI").c_str()));
    EXPECT_EQ(ModeOf(folder + "/OLD.INI"), 0640u);
}

TEST(PrivateProfile, ACrashBeforeTheRenameLeavesTheOldFile)
{
    TempDir dir;
    std::string file = dir / "P.INI";
    const std::string old = "; keep\r\n[S]\r\nA=1\r\n";
    WriteWholeFile(file, old);

    zplat::SetProfileWriteFailpoint(true);
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "2", file.c_str()));
    zplat::SetProfileWriteFailpoint(false);
    EXPECT_EQ(ReadWholeFile(file), old);
    EXPECT_EQ(GetPrivateProfileInt("S", "A", 0, file.c_str()), 1u);

    EXPECT_TRUE(WritePrivateProfileString("S", "A", "3", file.c_str()));
    EXPECT_EQ(ReadWholeFile(file), "; keep\r\n[S]\r\nA=3\r\n");
}

TEST(PrivateProfile, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    // A file size limit makes the write of the temporary file fail with EFBIG,
    // as a full disk would.
    TempDir dir;
    std::string file = dir / "P.INI";
    const std::string old = "[S]\nA=1\n";
    WriteWholeFile(file, old);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string big(8000, 'v');
        _exit(WritePrivateProfileString("S", "A", big.c_str(), file.c_str()) ? 1 : 0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write reports failure";
    EXPECT_EQ(ReadWholeFile(file), old);
    EXPECT_EQ(FolderEntries(dir.path), std::vector<std::string>{"P.INI"});
}

TEST(ConfigFolder, FollowsXdgConfigHomeOrHome)
{
    std::string savedXdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";

    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(zplat::ConfigFolder(), "/cfg/zolterra");
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(zplat::ConfigFolder(), "/home/someone/.config/zolterra");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(zplat::ConfigFolder(), "/home/someone/.config/zolterra");
    // A relative value is ignored, as the XDG rules say.
    setenv("XDG_CONFIG_HOME", "cfg", 1);
    EXPECT_EQ(zplat::ConfigFolder(), "/home/someone/.config/zolterra");

    setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
}

TEST(ConfigFolder, GetWindowsDirectoryAnswersItWithoutCreatingIt)
{
    std::string expected = TestConfigDir() + "/zolterra";
    char buffer[256];
    EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), expected.size());
    EXPECT_EQ(std::string(buffer), expected);
    char small[6];
    EXPECT_EQ(GetWindowsDirectory(small, sizeof small), expected.size());
    EXPECT_EQ(std::string(small), expected.substr(0, 5));
    EXPECT_FALSE(FileExists(expected));
}

TEST(UserProfile, EntriesOfWinIniOrTheDesktopsAnswers)
{
    std::string folder = TestConfigDir() + "/zolterra";
    auto read = [](const char* section, const char* key, int size = 80) {
        char buffer[80];
        GetProfileString(section, key, "dflt", buffer, size);
        return std::string(buffer);
    };

    // No WIN.INI at all.
    EXPECT_EQ(read("Extensions", "TXT"), "xdg-open ^.TXT");
    EXPECT_EQ(read("extensions", "gif"), "xdg-open ^.gif");
    EXPECT_EQ(read("Extensions", "TXT", 9), "xdg-open");
    char list[256];
    GetProfileString("Windows", "Programs", "", list, sizeof list);
    std::string programs = list;
    // The launcher reads 79 characters and tests the extension as a substring.
    EXPECT_LE(programs.size(), 79u);
    for (const char* ext : {"EXE", "COM", "BAT", "SH", "PY", "DES", "APP", "JAR", "RUN", "BIN", "CMD"})
        EXPECT_NE(programs.find(ext), std::string::npos) << ext;
    for (const char* ext : {"TXT", "DOC", "GIF", "JPG", "PNG", "ZIP", "UUE", "HTM", "PDF"})
        EXPECT_EQ(programs.find(ext), std::string::npos) << ext << " opens, it is not run";
    EXPECT_EQ(read("Windows", "Other"), "dflt");
    EXPECT_EQ(read("Desktop", "Programs"), "dflt");

    ASSERT_TRUE(WritePrivateProfileString("Extensions", "txt", "notepad.exe ^.txt", (folder + "/WIN.INI").c_str()));
    ASSERT_TRUE(WritePrivateProfileString("windows", "programs", "com exe", (folder + "/WIN.INI").c_str()));
    EXPECT_EQ(read("Extensions", "TXT"), "notepad.exe ^.txt");
    EXPECT_EQ(read("Extensions", "GIF"), "xdg-open ^.GIF");
    EXPECT_EQ(read("Windows", "Programs"), "com exe");
    std::remove((folder + "/WIN.INI").c_str());
}
