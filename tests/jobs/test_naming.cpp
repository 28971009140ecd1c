// Naming decoded files from their begin lines and encoded files from their
// inputs.
#include <gtest/gtest.h>

#include <string>

#include "jobs/naming.h"
#include "jobs/paths.h"
#include "settings/settings.h"
#include "testutil.h"

// Each line goes through two steps, as BeginLineName takes the name out of the line and
// DecodedFileName reduces that to a single file name. Only the final result is compared, so a row
// expecting "" doesn't tell which step turned the name down.
TEST(Naming, BeginLineToOutputName)
{
    // One byte short of the 255 limit, so a two-byte character placed after it would end at byte
    // 256 and has to be dropped whole, leaving 254 bytes.
    const std::string a254(254, 'a');
    // 200 two-byte characters make 400 bytes. With ".txt" kept, 251 bytes remain for the stem, an
    // odd count that would split a character, so the expected stem is 250 bytes and the whole name
    // 254.
    const std::string e200 = [] {
        std::string s;
        for (int i = 0; i < 200; ++i)
            s += "\xC3\xA9";
        return s;
    }();
    // Some literals are split, as in "\x9B" "2Jb", because a hex escape takes in every hex digit
    // that follows it and would otherwise swallow the 2.
    struct Case {
        std::string line;
        std::string name;  // "" for no usable name
    } cases[] = {
        {"begin 644 archive.tar.gz\n", "archive.tar.gz"},
        {"begin 644 Report 2024.pdf\r\n", "Report 2024.pdf"},
        {"begin 600   my hello.txt \t \r\n", "my hello.txt"},
        {"begin 644 longname-one.txt\n", "longname-one.txt"},
        {"begin 644 longname-two.txt\n", "longname-two.txt"},
        {"begin 644 averylongname.html", "averylongname.html"},
        {"begin 644 .bashrc\n", ".bashrc"},
        {"begin 644 ...\n", "..."},
        {"begin 755 /usr/tmp/x.bin\n", "x.bin"},
        {"begin 644 C:\\TEMP\\X.BIN\n", "X.BIN"},
        {"begin 644 C:X.BIN\n", "X.BIN"},
        {"begin 644 a\\b.txt\n", "b.txt"},
        {"begin 644 ../../up.txt\n", "up.txt"},
        {"begin 644 tab\there\x01\x7f.txt\n", "tab_here__.txt"},
        {"begin 644 \xC3\xA9t\xC3\xA9.txt\n", "\xC3\xA9t\xC3\xA9.txt"},
        // Kept whole up to 255 bytes, cut beyond with the extension kept and
        // no UTF-8 sequence split.
        {"begin 644 " + std::string(251, 'x') + ".txt\n", std::string(251, 'x') + ".txt"},
        {"begin 644 " + std::string(300, 'n') + ".extension\n", std::string(245, 'n') + ".extension"},
        {"begin 644 " + std::string(300, 'n') + "." + std::string(40, 'e'), std::string(255, 'n')},
        {"begin 644 ." + std::string(300, 'x'), "." + std::string(254, 'x')},
        {"begin 644 " + a254 + "\xC3\xA9" + "b\n", a254},
        {"begin 644 " + e200 + ".txt\n", e200.substr(0, 250) + ".txt"},
        {"begin 644 " + std::string(254, 'a') + std::string(6, '\xA0'), std::string(254, 'a') + "\xA0"},
        {"begin 644 " + std::string(253, 'a') + "\xF0\x9F\x98\x80" + "b\n", std::string(253, 'a')},
        // C1 controls: U+0080 to U+009F in UTF-8, bytes 0x80 to 0x9F otherwise.
        {"begin 644 a\xC2\x9B" "2Jb\xC2\xA0.txt\n", "a_2Jb\xC2\xA0.txt"},
        {"begin 644 a\x9B" "2J\xE9.txt\n", "a_2J\xE9.txt"},
        {"begin 644 \xC3\x85\xC2\x80\xC2\x9F\n", "\xC3\x85__"},
        // No usable name.
        {"begin 644 .\n", ""},
        {"begin 644 ..\n", ""},
        {"begin 644 \n", ""},
        {"begin 644", ""},
        {"begin 644 dir/\n", ""},
        {"begin 644 a/..\n", ""},
        {"begin 644 C:\n", ""},
        {"begin x.txt\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodedFileName(BeginLineName(c.line)), c.name) << c.line;
}

// BeginLineName alone drops the blanks and line end after the name but leaves the folders in, so
// removing them is up to DecodedFileName. Control characters are already replaced here, one
// underscore for the single escape byte.
TEST(Naming, BeginNameAsWrittenKeepsFoldersAndBlanks)
{
    EXPECT_EQ(BeginLineName("begin 644 /usr/tmp/my file.txt  \r\n"), "/usr/tmp/my file.txt");
    EXPECT_EQ(BeginLineName("begin 644 a\x1b[2Jb\n"), "a_[2Jb");
}

TEST(Naming, InputIsQuotedUpTo512Bytes)
{
    const std::string e = "\xC3\xA9";
    EXPECT_EQ(ShownInput(std::string(512, 'q')), std::string(512, 'q'));
    // The dots come on top of the 512 bytes, so the shown text can be longer than the limit.
    EXPECT_EQ(ShownInput(std::string(513, 'q')), std::string(512, 'q') + "...");
    // The two-byte character fills bytes 512 and 513, so the cut moves back to 511 rather than
    // split it.
    EXPECT_EQ(ShownInput(std::string(511, 'q') + e + "x"), std::string(511, 'q') + "...");
}

// Both functions look at the last dot only, and a leading dot counts too. The picker form keeps
// the dot, so "x." gives "." there and an empty launch extension, while "README" gives "" for
// both.
TEST(Naming, ExtensionsForLaunchAndPicker)
{
    struct Case {
        const char *name, *launch, *picker;
    } cases[] = {
        {"archive.tar.gz", "gz", ".gz"}, {"page.html", "html", ".html"}, {"README", "", ""},
        {"x.", "", "."},                {".bashrc", "bashrc", ".bashrc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaunchExtension(c.name), c.launch) << c.name;
        EXPECT_EQ(PickerExtension(c.name), c.picker) << c.name;
    }
}

TEST(Naming, EncodeInputToOutput)
{
    TempDir dir;
    InFolder inDir(dir.path);
    // Taken after inDir is set up, so the expected paths use the folder as CurrentDirectory
    // reports it, not as dir.path spells it.
    const std::string here = CurrentDirectory();
    // An empty outDir means the current directory, not the input's folder: "rel/my hello.txt"
    // loses "rel". A relative outDir such as "sub/" is resolved against the current directory.
    struct Case {
        std::string outDir, input, beginName, output;
    } cases[] = {
        {"/out/", "/data/x.tar.gz", "x.tar.gz", "/out/x.tar.gz.uue"},
        {"/out/", "/data/x.tar.bz2", "x.tar.bz2", "/out/x.tar.bz2.uue"},
        {"", "/data/.bashrc", ".bashrc", here + "/.bashrc.uue"},
        {"/out/", "/data/a\\b.txt", "a\\b.txt", "/out/a\\b.txt.uue"},
        {"/out/", "/data/C:x", "C:x", "/out/C:x.uue"},
        {"/out/", "/data/README", "README", "/out/README.uue"},
        {"", "rel/my hello.txt", "my hello.txt", here + "/my hello.txt.uue"},
        // What follows the last '/' of a hand-edited folder is not part of it.
        {"/out/above", "/data/r.doc", "r.doc", "/out/r.doc.uue"},
        {"sub/", "/data/r.doc", "r.doc", here + "/sub/r.doc.uue"},
    };
    for (const Case& c : cases) {
        // Must be set before EncodedOutputPath runs, which gets the output folder through
        // Settings.
        Settings.OutDir = c.outDir;
        // Only '/' separates folders here, so "a\b.txt" and "C:x" stay whole, whereas decoding
        // cuts both at the backslash or colon.
        EXPECT_EQ(EncodedBeginName(c.input), c.beginName) << c.input;
        EXPECT_EQ(EncodedOutputPath(Settings, c.input), c.output) << c.input;
    }
}

// A part's number goes before the format's extension, as wide as the count
// needs and three digits at least.
TEST(Naming, PartsOfAnEncodedText)
{
    // The width follows total, not part: part 7 of 1000 becomes 0007, and 12 of 999 becomes 012. A
    // single part is numbered as well. The extension must end the file name and have something
    // before it, so "/out/.uue" and the folder in "/out.uue/x" don't count.
    const struct {
        const char* path;
        const char* extension;
        int part, total;
        const char* name;
    } cases[] = {
        {"/out/x.tar.gz.uue", ".uue", 1, 3, "/out/x.tar.gz.001.uue"},
        {"/out/x.yenc", ".yenc", 12, 999, "/out/x.012.yenc"},
        {"/out/x.xxe", ".xxe", 7, 1000, "/out/x.0007.xxe"},
        {"/out/x.xxe", ".xxe", 12345, 12345, "/out/x.12345.xxe"},
        // A name of the user's own without the extension gets the number after it.
        {"/out/backup", ".uue", 2, 2, "/out/backup.002"},
        {"/out/backup.txt", ".uue", 2, 2, "/out/backup.txt.002"},
        {"/out/.uue", ".uue", 1, 1, "/out/.uue.001"},
        {"/out.uue/x", ".uue", 1, 1, "/out.uue/x.001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodedPartName(c.path, c.extension, c.part, c.total), c.name) << c.path << " " << c.part;
}
