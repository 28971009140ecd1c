// The settings store: the file's place, loading with its fallbacks and the
// first log line, and the key-by-key writes as the profile keeps them.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "settingsfixture.h"

namespace {

TEST_F(SettingsTest, FileLivesInTheConfigFolderUnderItsFixedName)
{
    EXPECT_EQ(SettingsFilePath(), SettingsFile());
}

struct LoadCase {
    const char* name;
    const char* file;  // nullptr: no file
    SettingsRecord expected;
    const char* firstLine;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoadSettingsTest : public SettingsTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSettingsTest, ReadsTheRecordAndLogsTheOutputDirectory)
{
    const LoadCase& c = GetParam();
    if (c.file)
        WriteSettingsFile(c.file);
    int linesBefore = Log.LogLineCount;

    LoadSettings();

    EXPECT_EQ(CurrentRecord(), c.expected);
    ASSERT_EQ(LoggedLines(), std::vector<std::string>{c.firstLine});
    EXPECT_EQ(Log.LogLineCount, linesBefore + 1);
    EXPECT_STREQ(Log.LogLineText[Log.LogLineCount - 1], c.firstLine);
    if (c.file)
        EXPECT_EQ(ReadWholeFile(SettingsFile()), c.file) << "loading writes nothing";
    else
        EXPECT_FALSE(std::filesystem::exists(SettingsFolder())) << "loading creates nothing";
}

const LoadCase LoadCases[] = {
    {"NoFile", nullptr, DefaultRecord(), "Output directory set to input directory."},
    {"OutDir", "[ZoltPrefs]\nOutDir=/data/out/\n", {0, 1, 1, 1, 1, 1, 1, "/data/out/"},
     "Output directory set to /data/out/"},
    {"EveryKeyWithOneSwitchMissing",
     "[ZoltPrefs]\nLaunchDecoded=1\nCheckFileSize=0\nTestCheckSum=0\nWriteFileSize=0\n"
     "UseBackQuote=0\nDragDropDecode=0\n",
     {1, 0, 0, 0, 1, 0, 0, ""}, "Output directory set to input directory."},
    {"SwitchStoredAsTwo", "[ZoltPrefs]\nCheckFileSize=2\nLaunchDecoded=2\n",
     {2, 2, 1, 1, 1, 1, 1, ""}, "Output directory set to input directory."},
    {"KeysOfOtherSectionsIgnored",
     "; settings\n[Other]\nLaunchDecoded=1\nOutDir=/elsewhere/\n[ZoltPrefs]\nWriteTable=0\n",
     {0, 1, 1, 1, 0, 1, 1, ""}, "Output directory set to input directory."},
    {"EmptyOutDir", "[ZoltPrefs]\nOutDir=\n", DefaultRecord(),
     "Output directory set to input directory."},
    {"ByteOrderMarkAndBareCrLines", "\xEF\xBB\xBF[ZoltPrefs]\rOutDir=/data/out/\rWriteTable=0\r",
     {0, 1, 1, 1, 0, 1, 1, "/data/out/"}, "Output directory set to /data/out/"},
    {"OutDirNotAFolder", "[ZoltPrefs]\nOutDir=/no/such/folder\n", {0, 1, 1, 1, 1, 1, 1, "/no/such/folder"},
     "Output directory set to /no/such/folder"},
    {"Format", "[ZoltPrefs]\nFormat=yenc\n", {0, 1, 1, 1, 1, 1, 1, "", EncodeFormat::Yenc},
     "Output directory set to input directory."},
    {"FormatInAnyCase", "[ZoltPrefs]\nFormat=Base64\n", {0, 1, 1, 1, 1, 1, 1, "", EncodeFormat::Base64},
     "Output directory set to input directory."},
    {"FormatOfNoFormatIsUuencode", "[ZoltPrefs]\nFormat=zip\n", DefaultRecord(),
     "Output directory set to input directory."},
    {"EmptyFormatIsUuencode", "[ZoltPrefs]\nFormat=\n", DefaultRecord(), "Output directory set to input directory."},
    {"PartLines", "[ZoltPrefs]\nPartLines=5000\n", {0, 1, 1, 1, 1, 1, 1, "", EncodeFormat::Uu, 5000},
     "Output directory set to input directory."},
    {"NegativePartLinesAreOneText", "[ZoltPrefs]\nPartLines=-3\n", DefaultRecord(),
     "Output directory set to input directory."},
};

INSTANTIATE_TEST_SUITE_P(Files, LoadSettingsTest, testing::ValuesIn(LoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The console loads without the window program's start-up line; a folder
// that is set is still logged, and the record is the same.
TEST_F(SettingsTest, SilentLoadLeavesOutOnlyTheInputFolderLine)
{
    const struct {
        const char* file;
        std::vector<std::string> lines;
    } cases[] = {
        {"[ZoltPrefs]\nWriteTable=0\n", {}},
        {"[ZoltPrefs]\nOutDir=/data/out/\nWriteTable=0\n", {"Output directory set to /data/out/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteSettingsFile(c.file);
        const int linesBefore = Log.LogLineCount;
        LoadSettings(InputFolderLine::Silent);
        EXPECT_EQ(Log.LogLineCount - linesBefore, static_cast<int>(c.lines.size()));
        if (!c.lines.empty()) {
            EXPECT_STREQ(Log.LogLineText[Log.LogLineCount - 1], c.lines[0].c_str());
        }
        EXPECT_EQ(Settings.WriteTable, 0);
    }
}

// The record keeps a path of any length; the log line alone is cut to what
// the log holds.
TEST_F(SettingsTest, LongOutDirIsKeptWhole)
{
    for (size_t length : {254u, 255u, 256u, 511u, 1500u}) {
        std::string dir = "/" + std::string(length - 2, 'd') + "/";
        WriteSettingsFile("[ZoltPrefs]\nOutDir=" + dir + "\n");
        Settings.OutDir.clear();
        LoadSettings();
        EXPECT_EQ(Settings.OutDir, dir) << length;
    }
}

TEST_F(SettingsTest, WritesKeepTheRestOfTheFile)
{
    WriteSettingsFile(
        "; Zolterra settings\n[Other]\nCheckFileSize=7\n\n[ZoltPrefs]\nOutDir=/old/\n"
        "CheckFileSize=1\n; last switch\n\n[Tail]\nx=1\n");

    WriteSwitch("CheckFileSize", 0);
    WriteSwitch("LaunchDecoded", 1);
    Settings.OutDir = "/new dir/";
    WriteOutDir();

    EXPECT_EQ(ReadWholeFile(SettingsFile()),
              "; Zolterra settings\n[Other]\nCheckFileSize=7\n\n[ZoltPrefs]\nOutDir=/new dir/\n"
              "CheckFileSize=0\nLaunchDecoded=1\n; last switch\n\n[Tail]\nx=1\n");
    EXPECT_TRUE(LoggedLines().empty());
}

TEST_F(SettingsTest, WrittenValuesAreWhatTheNextStartLoads)
{
    Settings.OutDir = "/home/user/out/";
    WriteOutDir();
    const char* keys[] = {"LaunchDecoded", "CheckFileSize", "TestCheckSum", "WriteFileSize",
                          "WriteTable",    "UseBackQuote",  "DragDropDecode"};
    for (const char* key : keys)
        WriteSwitch(key, key[0] == 'L' ? 1 : 0);
    EXPECT_EQ(ReadWholeFile(SettingsFile()),
              "[ZoltPrefs]\nOutDir=/home/user/out/\nLaunchDecoded=1\nCheckFileSize=0\n"
              "TestCheckSum=0\nWriteFileSize=0\nWriteTable=0\nUseBackQuote=0\nDragDropDecode=0\n");

    SetRecord(DefaultRecord());
    LoadSettings();
    EXPECT_EQ(CurrentRecord(), (SettingsRecord{1, 0, 0, 0, 0, 0, 0, "/home/user/out/"}));
}

// The format is stored by its name, which the next start reads back.
TEST_F(SettingsTest, FormatIsWrittenByItsName)
{
    for (EncodeFormat format : {EncodeFormat::Xx, EncodeFormat::Base64, EncodeFormat::Yenc, EncodeFormat::Uu}) {
        Settings.Format = format;
        WriteFormat();
        EXPECT_EQ(ReadWholeFile(SettingsFile()), std::string("[ZoltPrefs]\nFormat=") + EncodeFormatName(format) + "\n");
        Settings.Format = format == EncodeFormat::Uu ? EncodeFormat::Yenc : EncodeFormat::Uu;
        LoadSettings();
        EXPECT_EQ(Settings.Format, format) << EncodeFormatName(format);
    }
    EXPECT_EQ(ReadWholeFile(SettingsFile()), "[ZoltPrefs]\nFormat=uu\n");
}

// A folder named without its '/' gets one, so that files go into it (and not
// beside it), as the log line says.
TEST_F(SettingsTest, OutDirNamingAFolderEndsWithASlash)
{
    TempDir dir;
    WriteSettingsFile("[ZoltPrefs]\nOutDir=" + dir.path + "\n");
    LoadSettings();
    EXPECT_EQ(Settings.OutDir, dir.path + "/");
    EXPECT_EQ(LoggedLines(), std::vector<std::string>{"Output directory set to " + dir.path + "/"});
    EXPECT_EQ(ReadWholeFile(SettingsFile()), "[ZoltPrefs]\nOutDir=" + dir.path + "\n");

    WriteWholeFile(dir / "file", "");
    WriteSettingsFile("[ZoltPrefs]\nOutDir=" + dir / "file" + "\n");
    LoadSettings();
    EXPECT_EQ(Settings.OutDir, dir / "file") << "a file stands for the folder that holds it";
}

// What is under the settings file's name but cannot be taken as one counts as
// no file: the defaults hold and one line says why, however many keys were
// read. A FIFO without a writer must not stop the start.
TEST_F(SettingsTest, ASettingsFileThatCannotBeTakenIsReportedOnce)
{
    std::filesystem::create_directories(SettingsFolder());
    std::string name = SettingsFile();
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"FIFO", [&] { mkfifo(name.c_str(), 0600); }, "not a regular file"},
        {"link to /dev/zero", [&] { symlink("/dev/zero", name.c_str()); }, "not a regular file"},
        {"folder", [&] { mkdir(name.c_str(), 0700); }, "not a regular file"},
        {"2 MiB", [&] { WriteWholeFile(name, "[ZoltPrefs]\nWriteTable=0\n" + std::string(2 << 20, ';')); },
         "larger than 1 MiB"},
    };
    alarm(60);  // a blocking open of the FIFO ends the test here
    for (const Case& c : cases) {
        std::error_code ec;
        std::filesystem::remove_all(name, ec);
        c.make();
        LoggedLines().clear();
        LoadSettings();
        EXPECT_EQ(CurrentRecord(), DefaultRecord()) << c.what;
        EXPECT_EQ(LoggedLines(),
                  (std::vector<std::string>{"ERROR: could not read settings from " + name + ": " + c.reason,
                                            "Output directory set to input directory."}))
            << c.what;
    }
    alarm(0);
}

// A settings file linked from elsewhere is edited where it lives; the link
// stays, and the next start reads the change through it.
TEST_F(SettingsTest, ALinkedSettingsFileStaysLinked)
{
    TempDir dotfiles;
    WriteWholeFile(dotfiles / "zolt.ini", "[ZoltPrefs]\r\nWriteTable=1\r\n");
    std::filesystem::create_directories(SettingsFolder());
    ASSERT_EQ(symlink((dotfiles / "zolt.ini").c_str(), SettingsFile().c_str()), 0);

    WriteSwitch("WriteTable", 0);
    WriteSwitch("LaunchDecoded", 1);
    EXPECT_TRUE(LoggedLines().empty());
    EXPECT_TRUE(std::filesystem::is_symlink(SettingsFile()));
    EXPECT_EQ(ReadWholeFile(dotfiles / "zolt.ini"), "[ZoltPrefs]\r\nWriteTable=0\r\nLaunchDecoded=1\r\n");
    LoadSettings();
    EXPECT_EQ(CurrentRecord(), (SettingsRecord{1, 1, 1, 1, 0, 1, 1, ""}));
}

// A last line ended by a bare CR: the key written lands on a line of its
// own, and the next start reads it.
TEST_F(SettingsTest, AWriteAfterABareCrIsReadBack)
{
    WriteSettingsFile("[ZoltPrefs]\rOutDir=/data/\r");
    WriteSwitch("UseBackQuote", 0);
    EXPECT_EQ(ReadWholeFile(SettingsFile()), "[ZoltPrefs]\rOutDir=/data/\rUseBackQuote=0\r");
    LoadSettings();
    EXPECT_EQ(CurrentRecord(), (SettingsRecord{0, 1, 1, 1, 1, 0, 1, "/data/"}));
}

// A config folder that cannot be made: the store tells the user, once per
// key it could not write, and the file stays as it was (absent).
TEST_F(SettingsTest, FailedWriteIsReported)
{
    WriteWholeFile(SettingsFolder(), "a file where the folder should be");

    WriteSwitch("TestCheckSum", 0);
    Settings.OutDir = "/x/";
    WriteOutDir();

    std::string line = "ERROR: could not save settings to " + SettingsFile() + ": Not a directory";
    EXPECT_EQ(LoggedLines(), (std::vector<std::string>{line, line}));
    EXPECT_EQ(ReadWholeFile(SettingsFolder()), "a file where the folder should be");
}

// The config folder of a deep home: neither its path nor the settings file's
// is cut.
TEST_F(SettingsTest, DeepConfigFolderIsUsedWhole)
{
    std::string deep = TestConfigDir() + "/" + std::string(200, 'a') + "/" + std::string(150, 'b');
    std::filesystem::create_directories(deep);
    std::string saved = getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", deep.c_str(), 1);

    std::string path = SettingsFilePath();
    WriteSwitch("WriteTable", 0);
    LoadSettings();

    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    EXPECT_EQ(path, deep + "/zolterra/ZOLTWORK.INI");
    EXPECT_EQ(ReadWholeFile(path), "[ZoltPrefs]\nWriteTable=0\n");
    EXPECT_EQ(Settings.WriteTable, 0);
    EXPECT_EQ(LoggedLines(), std::vector<std::string>{"Output directory set to input directory."});
}

}  // namespace
