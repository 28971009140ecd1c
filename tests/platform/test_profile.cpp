// The profile functions: reading by the Windows rules, writing that keeps the
// rest of the file, safe replacement, the config folder and WIN.INI.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/internal.h"
#include "platform/testhooks.h"
#include "platform/winapi.h"
#include "testutil.h"

namespace {

// One text serves both read tests. OutDir stands in two sections, so a lookup that ignores the
// section shows up, and Stray comes before the first header, so it belongs to no section. The odd
// spaces and the tab are deliberate: the readers have to strip them around the key and the value.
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

// Names that start with a dot are listed too, apart from the two folder links, so a hidden
// temporary file would be counted. The order is whatever readdir gives. The callers compare a size
// or a list of one name, so it does not matter to them.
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

// The mask drops the file type bits and keeps the permission bits, so a result can be compared
// with a plain octal mode such as 0640. A failed stat gives 0, which is none of the modes the
// tests expect.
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
    // The size counts the terminating null: size 5 cuts "/home/user/out/" to the four characters
    // "/hom", and size 1 leaves room for the null alone. The default is cut in the same way, so
    // "default" in size 4 becomes "def". A key with an empty value is found and gives "", not the
    // default, while a null default reads as "".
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
        // Filling the buffer with X makes a result without its terminating null, or one that was
        // never written, fail the comparison.
        std::memset(buffer, 'X', sizeof buffer);
        int n = GetPrivateProfileString(c.section, c.key, c.def, buffer, c.size,
                                        c.file ? c.file : file.c_str());
        EXPECT_STREQ(buffer, c.value) << c.section << "/" << c.key << " size " << c.size;
        // The return value is the number of characters copied, without the null. For a cut value
        // it is the cut length, 4 for "/hom", and not the length of the whole value.
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.value))) << c.section << "/" << c.key;
    }
}

TEST(PrivateProfile, ReadsIntegersFromTheSignAndLeadingDigits)
{
    TempDir dir;
    std::string file = dir / "ZOLTWORK.INI";
    WriteWholeFile(file, kFixture);
    // Digits are read up to the first other character, so 12abc gives 12. A key that is there but
    // holds no number gives 0, as Num3 and Empty show. The default is kept for a key that is not
    // found, and a commented-out key counts as not found.
    struct Case {
        const char* key;
        int def;
        int value;
    } cases[] = {
        {"LaunchDecoded", 5, 1}, {"Num1", 5, 12}, {"Num2", 5, -3}, {"Num3", 5, 0},
        {"Num4", 5, 7},          {"Empty", 5, 0}, {"Missing", 5, 5}, {"Commented", 9, 9},
    };
    // The result is compared as a signed int because Num2 is negative; the function's own result
    // is compared with unsigned numbers elsewhere.
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("ZOLTPREFS", c.key, c.def, file.c_str())), c.value)
            << c.key;
    EXPECT_EQ(GetPrivateProfileInt("ZoltPrefs", "Num1", 4, (dir / "absent.ini").c_str()), 4u);
}

// CR, LF and CRLF each end a line, whatever the others in the file; a byte
// order mark before the first line is not part of it.
TEST(PrivateProfile, ReadsLinesEndedByCrLfOrBothAfterAByteOrderMark)
{
    TempDir dir;
    std::string file = dir / "P.INI";
    // In "\n\r" the CR ends a second, empty line, and the key after it still belongs to S. The
    // mark is cut off before the first line is judged, so the header behind it is recognised, but
    // it opens no section: a key right after it has none. Two bytes of the mark are no mark, so
    // that first line is not a header. The literal before A=1 is split because A is a hex digit
    // and would otherwise join the \xBF escape.
    struct Case {
        const char* content;
        const char* key;
        const char* value;  // "-" for the default
    } cases[] = {
        {"[S]\rA=1\rB=2\r", "B", "2"},
        {"[S]\r\nA=1\r\nB=2", "B", "2"},
        {"[S]\nA=1\rB=2\r\nC=3\n", "C", "3"},
        {"[S]\n\rA=1", "A", "1"},
        {"[T]\rA=1\r[S]\rB=2", "A", "-"},
        {"\xEF\xBB\xBF[S]\nA=1\n", "A", "1"},
        {"\xEF\xBB\xBF" "A=1\n[S]\n", "A", "-"},
        {"\xEF\xBB[S]\nA=1\n", "A", "-"},
    };
    for (const Case& c : cases) {
        WriteWholeFile(file, c.content);
        char buffer[16];
        GetPrivateProfileString("S", c.key, "-", buffer, sizeof buffer, file.c_str());
        EXPECT_STREQ(buffer, c.value) << testing::PrintToString(std::string(c.content));
    }
}

// A section's keys end at the next section header: a key of the same name
// there is neither read nor edited for it.
TEST(PrivateProfile, AKeyOfAFollowingSectionBelongsToThatSectionAlone)
{
    // In each case K exists in a section after the one asked for. In the second, S is empty and
    // the next header follows at once, so the new key has to go directly under [S] and not into T
    // or U.
    struct Case {
        const char* before;
        const char* section;
        const char* after;  // with section/K set to "new"
    } cases[] = {
        {"[S]\nA=1\n[T]\nK=t\n", "S", "[S]\nA=1\nK=new\n[T]\nK=t\n"},
        {"[S]\n[T]\n[U]\nK=u\n", "S", "[S]\nK=new\n[T]\n[U]\nK=u\n"},
        {"[S]\nK=s\n[T]\nA=1\n[U]\nK=u\n", "T", "[S]\nK=s\n[T]\nA=1\nK=new\n[U]\nK=u\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string file = dir / "P.INI";
        WriteWholeFile(file, c.before);
        char buffer[16];
        // Reading before the write shows that the later section's K is not found. The read after
        // the write must then see the new value, although the file's text was already read once
        // under this name.
        GetPrivateProfileString(c.section, "K", "unset", buffer, sizeof buffer, file.c_str());
        EXPECT_STREQ(buffer, "unset") << c.before;
        EXPECT_TRUE(WritePrivateProfileString(c.section, "K", "new", file.c_str()));
        EXPECT_EQ(ReadWholeFile(file), c.after);
        GetPrivateProfileString(c.section, "K", "unset", buffer, sizeof buffer, file.c_str());
        EXPECT_STREQ(buffer, "new") << c.before;
    }
}

TEST(PrivateProfile, WritesChangeOnlyWhatTheyMust)
{
    // A replaced value keeps the indent, the spelling of the key and the space after the equals
    // sign, but spaces after the old value go: "  K = old " becomes "  K = new". A new key follows
    // the section's last key, ahead of comments and blank lines, or the header if there is no key.
    // A new section is set off by one empty line. Added lines take the file's line end, and a last
    // line without one gets it first, so that "A=1" and "K=V" do not run together.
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
        {"CR new key", "[S]\rA=1\r", "S", "K", "V", "[S]\rA=1\rK=V\r"},
        {"CR replace", "[S]\rA=1\rB=2\r", "S", "A", "9", "[S]\rA=9\rB=2\r"},
        {"CR new section", "[S]\rA=1\r", "T", "K", "V", "[S]\rA=1\r\r[T]\rK=V\r"},
        {"last line ends in a bare CR", "[S]\nA=1\r", "S", "K", "V", "[S]\nA=1\rK=V\n"},
        {"mixed ends kept", "[S]\r\nA=1\rB=2\n\n", "S", "B", "3", "[S]\r\nA=1\rB=3\n\n"},
        {"byte order mark kept", "\xEF\xBB\xBF[S]\nA=1\n", "S", "A", "2", "\xEF\xBB\xBF[S]\nA=2\n"},
        {"byte order mark alone", "\xEF\xBB\xBF", "S", "K", "V", "\xEF\xBB\xBF[S]\nK=V\n"},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case makes the count of entries below exact: P.INI alone,
        // whether it was created or replaced.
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

TEST(PrivateProfile, RefusesLineBreaksAndReadOnlyFiles)
{
    TempDir dir;
    std::string file = dir / "P.INI";
    WriteWholeFile(file, "[S]\nA=1\n");
    // A line break inside a name or value would add lines of its own to the file: "S\r\n[T]" would
    // write a second header. In Windows a null key or value asks for a deletion; here it is
    // refused like a null section, and the file stays as it was.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "A", "two\nlines"}, {"S", "A", "cr\rhere"}, {"S", "A\nB", "v"}, {"S\r\n[T]", "A", "v"},
        {"S", "A", nullptr},      {nullptr, "A", "v"},    {"S", nullptr, "v"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()));
        EXPECT_STRNE(GetProfileError(), "") << "a failed write says why";
    }
    EXPECT_EQ(ReadWholeFile(file), "[S]\nA=1\n");

    // Replacing a file by a rename needs write permission on the folder, not on the file. The
    // file's own mode therefore has to be looked at before the write, or a read-only file would be
    // replaced without complaint.
    chmod(file.c_str(), 0444);
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "2", file.c_str())) << "read-only";
    EXPECT_STREQ(GetProfileError(), "the file is read-only");
    EXPECT_EQ(ReadWholeFile(file), "[S]\nA=1\n");
}

// A linked settings file (a dotfiles folder, say) is edited at its target,
// and the link stays; a link that leads to no file, or to something that is
// not a regular file, is left alone.
TEST(PrivateProfile, WritesALinkedFileAtItsTargetAndKeepsTheLink)
{
    TempDir dir;
    mkdir((dir / "real").c_str(), 0700);
    mkdir((dir / "config").c_str(), 0700);
    WriteWholeFile(dir / "real/target.ini", "[S]\nA=1\n");
    chmod((dir / "real/target.ini").c_str(), 0640);
    // The relative target counts from the folder of the link, not from the current folder. The
    // next link points at this one, so a write through second.ini has to follow two links to reach
    // the real file.
    symlink("../real/target.ini", (dir / "config/P.INI").c_str());
    symlink((dir / "config/P.INI").c_str(), (dir / "second.ini").c_str());

    EXPECT_TRUE(WritePrivateProfileString("S", "A", "2", (dir / "config/P.INI").c_str()));
    EXPECT_TRUE(WritePrivateProfileString("S", "B", "3", (dir / "second.ini").c_str()));
    // Both writes land in the one target, the second after the first, so neither may work from an
    // outdated copy of the text.
    EXPECT_EQ(ReadWholeFile(dir / "real/target.ini"), "[S]\nA=2\nB=3\n");
    for (const char* link : {"config/P.INI", "second.ini"}) {
        struct stat st;
        ASSERT_EQ(lstat((dir / link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " stays a link";
    }
    EXPECT_EQ(ModeOf(dir / "real/target.ini"), 0640u);
    // The replacement leaves nothing behind in the target's folder, nor in the folder that holds
    // the link.
    EXPECT_EQ(FolderEntries(dir / "real"), std::vector<std::string>{"target.ini"});
    EXPECT_EQ(FolderEntries(dir / "config"), std::vector<std::string>{"P.INI"});
    EXPECT_EQ(GetPrivateProfileInt("S", "A", 0, (dir / "config/P.INI").c_str()), 2u);

    symlink((dir / "nothing.ini").c_str(), (dir / "dangling.ini").c_str());
    // The write fails here instead of creating the target, unlike a write to a plain name that
    // does not exist yet, which makes a new file.
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "2", (dir / "dangling.ini").c_str()));
    EXPECT_STREQ(GetProfileError(), "a link to no file");
    EXPECT_FALSE(FileExists(dir / "nothing.ini")) << "nothing is created through a link";

    mkfifo((dir / "fifo").c_str(), 0600);
    symlink((dir / "fifo").c_str(), (dir / "tofifo.ini").c_str());
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "2", (dir / "tofifo.ini").c_str()));
    EXPECT_STREQ(GetProfileError(), "not a regular file");
}

// What is under the name but is no regular file of at most 1 MiB counts as
// no file: the reads give their defaults and say why, a write leaves it as it
// is. A FIFO without a writer must not block either.
TEST(PrivateProfile, TakesOnlyARegularFileOfAtMostOneMebibyte)
{
    TempDir dir;
    const std::string entry = "[S]\nA=1\n";
    const size_t limit = 1024 * 1024;
    // The entry takes 8 bytes, so 1,048,568 semicolons bring this file to exactly 1,048,576 bytes,
    // and one more puts the next file over the limit. The filling is a single comment line, so S/A
    // could be read from either file if size did not count.
    WriteWholeFile(dir / "limit.ini", entry + std::string(limit - entry.size(), ';'));
    WriteWholeFile(dir / "over.ini", entry + std::string(limit + 1 - entry.size(), ';'));
    mkfifo((dir / "fifo.ini").c_str(), 0600);
    mkdir((dir / "folder.ini").c_str(), 0700);
    // Reading this device never reaches an end, and its size is given as 0, so a check of the size
    // alone would not stop the read.
    symlink("/dev/zero", (dir / "zero.ini").c_str());
    // An absent file gives the default with an empty reason, because that is no error. The other
    // refused entries give the default together with a reason. The empty reason for limit.ini also
    // shows that a successful read reports none.
    struct Case {
        const char* name;
        int value;  // what S/A reads as, 9 the default
        const char* reason;
    } cases[] = {
        {"limit.ini", 1, ""},
        {"absent.ini", 9, ""},
        {"over.ini", 9, "larger than 1 MiB"},
        {"fifo.ini", 9, "not a regular file"},
        {"folder.ini", 9, "not a regular file"},
        {"zero.ini", 9, "not a regular file"},
    };
    alarm(60);  // a blocking open of the FIFO ends the test here
    for (const Case& c : cases) {
        std::string file = dir / c.name;
        EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("S", "A", 9, file.c_str())), c.value) << c.name;
        EXPECT_STREQ(GetProfileError(), c.reason) << c.name;
        char buffer[16];
        GetPrivateProfileString("S", "A", "dflt", buffer, sizeof buffer, file.c_str());
        EXPECT_STREQ(buffer, c.value == 1 ? "1" : "dflt") << c.name;
        // Writes are tried just where a reason is expected. One to absent.ini would create the
        // file, and limit.ini is needed unchanged for the checks after the loop.
        if (*c.reason) {
            EXPECT_FALSE(WritePrivateProfileString("S", "A", "2", file.c_str())) << c.name;
            EXPECT_STREQ(GetProfileError(), c.reason) << c.name;
        }
    }
    alarm(0);
    EXPECT_EQ(ReadWholeFile(dir / "over.ini").size(), limit + 1) << "the large file stays as it was";
    // With lstat the link itself is examined. A plain stat would follow zero.ini to the device and
    // could not tell whether the link had been replaced.
    struct stat st;
    EXPECT_TRUE(lstat((dir / "fifo.ini").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(lstat((dir / "zero.ini").c_str(), &st) == 0 && S_ISLNK(st.st_mode));

    // A write that would take the file beyond what a read takes is refused,
    // so the file's other keys are not lost at the next read.
    EXPECT_FALSE(WritePrivateProfileString("S", "B", "2", (dir / "limit.ini").c_str()));
    EXPECT_STREQ(GetProfileError(), "larger than 1 MiB");
    EXPECT_EQ(GetPrivateProfileInt("S", "A", 9, (dir / "limit.ini").c_str()), 1u);
}

// A file is read once for many keys, and read again as soon as it changed:
// written here, edited in place, or replaced by another file of the same
// size and times. A file whose times are too recent to show a further change
// is read at every call.
TEST(PrivateProfile, ReadsAFileOnceUntilItChanges)
{
    TempDir dir;
    std::string file = dir / "P.INI";
    const time_t anHourAgo = time(nullptr) - 3600;
    // The access and modification times can be set back, but the change time cannot: utimensat
    // itself sets it to the present. The clock offset below makes up for that, so that a file just
    // written counts as old enough to be remembered.
    auto writeOld = [&](const std::string& path, const std::string& text, time_t when) {
        WriteWholeFile(path, text);
        const timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    auto read = [&](const char* key) { return GetPrivateProfileInt("S", key, 0, file.c_str()); };

    // As if the files had been written a minute before.
    struct ClockShift {
        ClockShift() { seam::SetProfileClockOffset(60); }
        // The destructor puts the clock back even when the ASSERT below leaves the test early, so
        // later tests do not run with a shifted clock.
        ~ClockShift() { seam::SetProfileClockOffset(0); }
    };
    auto shift = std::make_unique<ClockShift>();
    writeOld(file, "[S]\nA=1\nB=2\n", anHourAgo);
    // The counter runs on through the whole program, so the test compares with its value here. The
    // sixteen lookups that follow may add just one read.
    long reads = seam::ProfileTextReads();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(read("A"), 1u);
        EXPECT_EQ(read("B"), 2u);
    }
    EXPECT_EQ(seam::ProfileTextReads(), reads + 1);

    // The new text has as many bytes as the old, so the size cannot give the edit away; the
    // modification time, one second later, can.
    writeOld(file, "[S]\nA=3\nB=4\n", anHourAgo + 1);
    EXPECT_EQ(read("A"), 3u) << "an edit of the same size";

    // This file has the size and modification time of the one it replaces. Those two values alone
    // would let the old text, with A=3, be served again.
    writeOld(dir / "other.ini", "[S]\nA=5\nB=6\n", anHourAgo + 1);
    rename((dir / "other.ini").c_str(), file.c_str());
    EXPECT_EQ(read("A"), 5u) << "another file under the name";

    ASSERT_TRUE(WritePrivateProfileString("S", "B", "7", file.c_str()));
    EXPECT_EQ(read("B"), 7u);
    // From here the real clock counts, and the files written below are too recent for their text
    // to be kept.
    shift.reset();

    // Two edits within one tick of the file system's clock may leave the
    // file's times as they were.
    WriteWholeFile(file, "[S]\nA=1\n");
    EXPECT_EQ(read("A"), 1u);
    WriteWholeFile(file, "[S]\nA=2\n");
    EXPECT_EQ(read("A"), 2u);
}

TEST(PrivateProfile, CreatesPrivateFoldersAndKeepsTheFileMode)
{
    TempDir dir;
    std::string folder = dir / "config/zolterra";
    // A known umask makes the result independent of the caller's. With 022 a folder made with the
    // usual mode 0777 would come out as 0755, so the 0700 and 0600 below must come from the
    // profile code. Both folder levels are absent at first and are created by the write.
    mode_t saved = umask(022);
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "V", (folder + "/NEW.INI").c_str()));
    umask(saved);
    EXPECT_EQ(ModeOf(dir / "config"), 0700u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(folder + "/NEW.INI"), 0600u);

    WriteWholeFile(folder + "/OLD.INI", "[S]\nK=1\n");
    // The replacement is a new file, so the old mode has to be carried over to it; otherwise 0640
    // would turn into the 0600 of a newly created file.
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

    // The failpoint stays on until it is switched off, so it is cleared before the later write,
    // which has to succeed after the broken one.
    seam::SetProfileWriteFailpoint(true);
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "2", file.c_str()));
    seam::SetProfileWriteFailpoint(false);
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
    // The limit is set in a child process because it would otherwise stay in force for the rest of
    // the test program.
    pid_t child = fork();
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write call returns an error instead and the profile code gets to handle it.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string big(8000, 'v');
        // The 8000 characters do not fit into 4096 bytes, so the write has to fail, and the child
        // turns that expected failure into exit status 0. _exit skips the exit handlers and the
        // stream buffers inherited from the parent.
        _exit(WritePrivateProfileString("S", "A", big.c_str(), file.c_str()) ? 1 : 0);
    }
    // The start value -1 does not count as a normal exit, so a wait that stores no status fails
    // the check below.
    int status = -1;
    WaitForChild(child, &status);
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

    // A variable that was unset before comes back as an empty string. For XDG_CONFIG_HOME that
    // gives the same folder, as the empty case above shows.
    setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
}

// The config folder of this test program is made afresh for each test here.
class ConfigFolderTest : public testing::Test {
protected:
    // The folder is removed before a test as well as after it, so one left by an interrupted run
    // cannot supply a WIN.INI.
    void SetUp() override { RemoveFolder(); }
    void TearDown() override { RemoveFolder(); }
    static void RemoveFolder()
    {
        // The error code overload reports a failure through ec instead of throwing. A folder that
        // does not exist is no error for it.
        std::error_code ec;
        std::filesystem::remove_all(TestConfigDir() + "/zolterra", ec);
    }
};

TEST_F(ConfigFolderTest, GetWindowsDirectoryAnswersItWithoutCreatingIt)
{
    std::string expected = TestConfigDir() + "/zolterra";
    char buffer[256];
    EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), expected.size());
    EXPECT_EQ(std::string(buffer), expected);
    // Six bytes hold five characters and the null. The return value is still the full length of
    // the path, unlike the profile strings, which return the length they copied, so a caller can
    // see that the buffer was too small.
    char small[6];
    EXPECT_EQ(GetWindowsDirectory(small, sizeof small), expected.size());
    EXPECT_EQ(std::string(small), expected.substr(0, 5));
    EXPECT_FALSE(FileExists(expected));
}

TEST_F(ConfigFolderTest, UserProfileEntriesOfWinIniOrTheDesktopsAnswers)
{
    std::string folder = TestConfigDir() + "/zolterra";
    auto read = [](const char* section, const char* key, int size = 80) {
        char buffer[80];
        GetProfileString(section, key, "dflt", buffer, size);
        return std::string(buffer);
    };

    // No WIN.INI at all.
    EXPECT_EQ(read("Extensions", "TXT"), "xdg-open ^.TXT");
    // The extension is put into the answer in the caller's spelling, while the section name
    // matches in either case.
    EXPECT_EQ(read("extensions", "gif"), "xdg-open ^.gif");
    EXPECT_EQ(read("Extensions", "TXT", 9), "xdg-open");
    // The buffer is larger than the 79 characters the launcher takes, so a list that is too long
    // shows its real length here instead of being cut to fit.
    char list[256];
    GetProfileString("Windows", "Programs", "", list, sizeof list);
    std::string programs = list;
    // The launcher reads 79 characters and tests the extension as a substring.
    EXPECT_LE(programs.size(), 79u);
    for (const char* ext : {"EXE", "COM", "BAT", "SH", "PY", "DES", "APP", "JAR", "RUN", "BIN", "CMD"})
        EXPECT_NE(programs.find(ext), std::string::npos) << ext;
    // Since the launcher looks for substrings, an extension could also turn up by accident across
    // two neighbouring names in the list. Searching the whole string catches that too.
    for (const char* ext : {"TXT", "DOC", "GIF", "JPG", "PNG", "ZIP", "UUE", "HTM", "PDF"})
        EXPECT_EQ(programs.find(ext), std::string::npos) << ext << " opens, it is not run";
    EXPECT_EQ(read("Windows", "Other"), "dflt");
    EXPECT_EQ(read("Desktop", "Programs"), "dflt");

    // The first write also creates the config folder, which SetUp removed. Entries from the file
    // win over the built-in answers one key at a time: TXT now comes from WIN.INI, with the value
    // as it was written, while GIF still gets the xdg-open answer.
    ASSERT_TRUE(WritePrivateProfileString("Extensions", "txt", "notepad.exe ^.txt", (folder + "/WIN.INI").c_str()));
    ASSERT_TRUE(WritePrivateProfileString("windows", "programs", "com exe", (folder + "/WIN.INI").c_str()));
    EXPECT_EQ(read("Extensions", "TXT"), "notepad.exe ^.txt");
    EXPECT_EQ(read("Extensions", "GIF"), "xdg-open ^.GIF");
    EXPECT_EQ(read("Windows", "Programs"), "com exe");
}
