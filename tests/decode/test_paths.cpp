// The path rules and the filter lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decode/paths.h"
#include "res/ids.h"

// Runs tables of cases through SplitPath, MergePath and LoadFilter and compares each result with
// one written out by hand. Folders are also split and merged again, which must give back the same
// text. The tests share no state, so they can run in any order.
TEST(Paths, SplitTable)
{
    // 163 characters, with folder names of 70 and 90, so a shortening that reached the folder as
    // well as the name would show.
    const std::string longDir = "/" + std::string(70, 'd') + "/" + std::string(90, 'e') + "/";
    struct Case {
        const char* path;
        // When true, the expected base is cut to 8 characters and the extension to the dot and 3:
        // averylongname.html gives averylon and .htm.
        bool dosNames;
        PATHPARTS parts;
    } cases[] = {
        {"C:\\NEWS\\PART1.UUE", false, {"C:", "\\NEWS\\", "PART1", ".UUE"}},
        {"/usr/tmp/x.bin", true, {"", "/usr/tmp/", "x", ".bin"}},
        {"a\\b/c.d", false, {"", "a\\b/", "c", ".d"}},
        {"README", true, {"", "", "README", ""}},
        {"averylongname.html", true, {"", "", "averylon", ".htm"}},
        {"averylongname.html", false, {"", "", "averylongname", ".html"}},
        {"archive.tar.gz", true, {"", "", "archive.", ".gz"}},
        {".profile", true, {"", "", "", ".pro"}},
        {"name.", true, {"", "", "name", "."}},
        {"..", true, {"", "..", "", ""}},
        {"/out/..", false, {"", "/out/..", "", ""}},
        {".", true, {"", ".", "", ""}},
        {"...", true, {"", "", "..", "."}},
        {"", true, {"", "", "", ""}},
        {"C:", false, {"C:", "", "", ""}},
        {"C:x.txt", true, {"C:", "", "x", ".txt"}},
        {"ab:c", true, {"", "", "ab:c", ""}},
        {"   lead.txt", true, {"", "", "lead", ".txt"}},
        {" folder/x", false, {"", " folder/", "x", ""}},
        {"dir.d/noext", false, {"", "dir.d/", "noext", ""}},
    };
    for (const Case& c : cases) {
        PATHPARTS p;
        SplitPath(c.path, &p, c.dosNames);
        EXPECT_EQ(p.drive, c.parts.drive) << c.path;
        EXPECT_EQ(p.dir, c.parts.dir) << c.path;
        EXPECT_EQ(p.base, c.parts.base) << c.path;
        EXPECT_EQ(p.ext, c.parts.ext) << c.path;
    }

    // Folders and names of any length stay whole in a path.
    PATHPARTS p;
    std::string longName = std::string(120, 'n') + ".extension";
    SplitPath((longDir + longName).c_str(), &p, false);
    EXPECT_EQ(p.dir, longDir);
    EXPECT_EQ(p.base + p.ext, longName);
    SplitPath((longDir + longName).c_str(), &p, true);
    EXPECT_EQ(p.dir, longDir);
    EXPECT_EQ(p.base + p.ext, "nnnnnnnn.ext");
}

TEST(Paths, MergeTable)
{
    // A separator is expected after a folder that lacks one, and a dot before a bare extension:
    // /out, x, bin gives /out/x.bin. An empty folder adds nothing, so D: and a.b join directly.
    struct Case {
        const char *drive, *dir, *base, *ext, *path;
    } cases[] = {
        {"C:", "\\OUT\\", "x", ".bin", "C:\\OUT\\x.bin"},
        {"", "/out", "x", "bin", "/out/x.bin"},
        {"", "/out/", "x", "", "/out/x"},
        {"", "", "README", "", "README"},
        {"", "", "", "", ""},
        {"", "/", "", "", "/"},
        {"", "..", "", "", "../"},
        {"D:", "", "a", ".b", "D:a.b"},
        {"", "", "archive.", ".gz", "archive..gz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergePath(c.drive, c.dir, c.base, c.ext), c.path) << c.path;

    // Splitting a folder and merging it again gives the same folder.
    for (const char* dir : {"/a b/c/", "C:/x/", "rel/dir\\", "-minus/", "a:b/"}) {
        PATHPARTS p;
        SplitPath(dir, &p, false);
        EXPECT_EQ(MergePath(p.drive, p.dir, "", ""), dir);
    }
}

TEST(Paths, FilterLists)
{
    struct Case {
        int id;
        // The length is given because the list holds NULs: 15 characters, NUL, 3 characters and
        // two NULs make 21.
        std::string list;
    } cases[] = {
        {IDS_ALLFILES_FILTER, std::string("All Files (*.*)\0*.*\0\0", 21)},
        {IDS_UUE_FILTER, std::string("UUEncoded files (*.uue)\0*.uue\0All Files (*.*)\0*.*\0\0", 51)},
        {999, std::string("\0\0", 2)},
    };
    for (const Case& c : cases) {
        char filter[256];
        // Filled with a byte other than zero, so a terminator that LoadFilter left out cannot pass
        // unnoticed.
        std::memset(filter, 'x', sizeof filter);
        LoadFilter(c.id, filter);
        EXPECT_EQ(std::string(filter, c.list.size()), c.list) << c.id;
    }
}
