// Desktop integration: the desktop entry, the AppStream metainfo, the icon in
// the program and its renderings, and what an install puts where.
#include <QColor>
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <map>
#include <regex>
#include <sstream>
#include <unistd.h>

#include "platform/resource.h"
#include "res/ids.h"
#include "testutil.h"
#include "validators.h"

namespace {

const std::string Source = ZOLT_SOURCE_DIR;
// Shared by the rendering and the install test: a size added here needs both a PNG in res/icons
// and an installed copy.
const int IconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Finds the picture compiled into the program by its id. The strings are in XPM order: one header,
// the colour lines, then the pixel rows.
const char* const* IconXpm()
{
    for (int i = 0; i < ZoltIconCount; ++i)
        if (ZoltIcons[i].id == IDI_ZOLTICON)
            return ZoltIcons[i].xpm;
    return nullptr;
}

// Splits each line at its first '=', so a value may hold more of them: "Exec=zoltwork %F" gives
// "Exec" and "zoltwork %F". Group headings and blank lines have no '=' and drop out. The groups
// share one map, in which a later key replaces an earlier one of the same name.
std::map<std::string, std::string> DesktopKeys()
{
    std::map<std::string, std::string> keys;
    std::istringstream in(ReadWholeFile(Source + "/res/org.zolterra.Zolterra.desktop"));
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#')
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

TEST(Desktop, EntryValidates)
{
    ZOLT_TOOL(tool, "desktop-file-validate");
    EXPECT_THAT(DesktopEntryProblems(tool, Source + "/res/org.zolterra.Zolterra.desktop"),
                testing::IsEmpty());
}

// "Open With" hands the program one file, which it decodes beside itself.
TEST(Desktop, EntryStartsTheWindowProgramOnTheChosenFilesAsOneSet)
{
    // %F passes all the chosen files to a single start of the program, where %f would start it
    // once per file. A key that the entry lacks reads as an empty string and so fails the
    // comparison.
    std::map<std::string, std::string> keys = DesktopKeys();
    const std::pair<std::string, std::string> wanted[] = {
        {"Type", "Application"}, {"Name", "Zolterra"},
        {"Exec", "zoltwork %F"}, {"Icon", "org.zolterra.Zolterra"},
        {"Categories", "Utility;"},
    };
    for (const auto& [key, value] : wanted)
        EXPECT_EQ(keys[key], value) << key;
}

TEST(Desktop, EntryAndMetainfoClaimOnlyUuencodedFiles)
{
    ExpectOnlyEncodedTextClaimed(ReadWholeFile(Source + "/res/org.zolterra.Zolterra.desktop"),
                              ReadWholeFile(Source + "/res/org.zolterra.Zolterra.metainfo.xml"));
}

TEST(Desktop, MetainfoValidatesAndNamesTheDesktopEntry)
{
    std::string text = ReadWholeFile(Source + "/res/org.zolterra.Zolterra.metainfo.xml");
    // Searched for as plain text, so spacing and attribute order must match exactly. These checks
    // stand before the tool is looked up and do not depend on it.
    const char* const wanted[] = {
        "<id>org.zolterra.Zolterra</id>",
        "<launchable type=\"desktop-id\">org.zolterra.Zolterra.desktop</launchable>",
        "<metadata_license>CC0-1.0</metadata_license>",
        "<project_license>MIT</project_license>",
        "<developer_name>The Zolterra developers</developer_name>",
        "<content_rating type=\"oars-1.1\"/>",
    };
    for (const char* element : wanted)
        EXPECT_NE(text.find(element), std::string::npos) << element;
    // The project has no public address yet.
    EXPECT_EQ(text.find("<url"), std::string::npos);
    ZOLT_TOOL(tool, "appstreamcli");
    EXPECT_THAT(
        AppstreamProblems(tool, "validate", Source + "/res/org.zolterra.Zolterra.metainfo.xml"),
        testing::IsEmpty());
}

// With the program's type file in a private data folder (the desktop's own
// database still under it), the desktop types files by their content where
// the name tells nothing: the encoder's default output starts with its table
// line, which the desktop's own rule never matches.
TEST(Desktop, TypeFileRecognisesEncodedTextByContentAndName)
{
    ZOLT_TOOL(update, "update-mime-database");
    ZOLT_TOOL(gio, "gio");
    TempDir data, work;
    // An empty XDG_DATA_DIRS counts as unset, which brings in the system's default data folders.
    // The local GIO backend answers within the gio process, so the answer comes from this
    // environment and not from a running daemon's.
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + data.path, "XDG_DATA_DIRS=",
                                          "GIO_USE_VFS=local"};
    std::filesystem::create_directories(data / "mime/packages");
    WriteWholeFile(data / "mime/packages/org.zolterra.Zolterra.xml",
                   ReadWholeFile(Source + "/res/org.zolterra.Zolterra.xml"));
    // The type file must already lie in mime/packages, because this run builds from it the
    // database that gio reads below. Status 0 is not enough: any output fails the test too.
    RunResult built = RunProgram({update, data / "mime"}, env);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_EQ(built.out + built.err, "");
    // The desktop names a type by its comment; the one the program adds has one.
    EXPECT_THAT(ReadWholeFile(data / "mime/text/x-yenc.xml"), testing::HasSubstr("<comment>"));

    WriteWholeFile(work / "notes.txt", "Zolterra by content.\n");
    // Runs with the work folder as its current folder; the result is expected beside the input,
    // with .uue added to the full name.
    RunResult encoded = RunProgram({ZOLT_CLI_PATH, "encode", "--no-settings", "-q",
                                    work / "notes.txt"}, {}, work.path);
    ASSERT_EQ(encoded.status, 0) << encoded.out << encoded.err;
    std::string uue = ReadWholeFile(work / "notes.txt.uue");
    // rfind from position 0 tests the start only. Without the table line the "encoded" case below
    // would no longer try the content rule it is there for.
    ASSERT_EQ(uue.rfind("table\r\n", 0), 0u) << uue;
    const std::string yenc = "=ybegin line=128 size=4 name=a.bin\r\nabcd\r\n=yend size=4\r\n";

    // Names without an extension leave the decision to the content; the posting.* files hold
    // ordinary mail text, so there the name decides. The last two must stay plain text: "contents"
    // has more words after "table" on its first line, and in "late" the begin line comes only at
    // byte 87 (6 for the table line, 80 for the x's, 1 for the line break).
    const struct {
        const char* name;
        std::string bytes;
        const char* type;
    } cases[] = {
        {"encoded", uue, "text/x-uuencode"},
        {"posting.uue", "Subject: part 1 of 2\n", "text/x-uuencode"},
        {"yenc", yenc, "text/x-yenc"},
        {"posting.yenc", "Subject: part 1 of 2\n", "text/x-yenc"},
        {"posting.xxe", "Subject: part 1 of 2\n", "text/x-uuencode"},
        {"posting.b64", "Subject: part 1 of 2\n", "text/x-uuencode"},
        {"contents", "table of contents\n\nchapter one\n", "text/plain"},
        {"late", "table\n" + std::string(80, 'x') + "\nbegin 644 a\n", "text/plain"},
    };
    for (const auto& c : cases) {
        WriteWholeFile(work / c.name, c.bytes);
        RunResult info = RunProgram({gio, "info", "-a", "standard::content-type", work / c.name},
                                    env);
        EXPECT_EQ(info.status, 0) << c.name << info.err;
        // The line break is part of the search, so a type that merely begins with the wanted name
        // does not pass.
        EXPECT_NE(info.out.find("standard::content-type: " + std::string(c.type) + "\n"),
                  std::string::npos)
            << c.name << ": " << info.out;
    }
}

// The newest release named in the metainfo is the newest in CHANGELOG.md,
// with the same date, and is the version in the program's version block.
TEST(Desktop, MetainfoReleaseIsTheChangelogsNewest)
{
    std::string metainfo = ReadWholeFile(Source + "/res/org.zolterra.Zolterra.metainfo.xml");
    // Both searches stop at the first match, so each file must list its newest release first. A
    // changelog heading without a date, such as "## Unreleased", does not match and is passed
    // over.
    std::smatch release;
    ASSERT_TRUE(std::regex_search(
        metainfo, release, std::regex("<release version=\"([^\"]+)\" date=\"([^\"]+)\"")));
    std::string changelog = ReadWholeFile(Source + "/CHANGELOG.md");
    std::smatch newest;
    ASSERT_TRUE(std::regex_search(changelog, newest,
                                  std::regex("\n## ([^ ]+) - ([0-9-]+)\n")));
    EXPECT_EQ(release[1], newest[1]);
    EXPECT_EQ(release[2], newest[2]);
    EXPECT_EQ(release[1].str(), ZoltVersion.productVersionText);
}

TEST(Desktop, IconIs32By32InAtMost16Colours)
{
    const char* const* xpm = IconXpm();
    ASSERT_NE(xpm, nullptr);
    int width = 0, height = 0, colours = 0, perPixel = 0;
    // The header gives the place of everything else: the rows start after it and the colour lines.
    // With 16 colours, row 0 is xpm[17] and row 31 is xpm[48]. At one character per pixel a row is
    // as long as the picture is wide.
    ASSERT_EQ(std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel), 4);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    EXPECT_LE(colours, 16);
    EXPECT_EQ(perPixel, 1);
    for (int row = 0; row < height; ++row)
        EXPECT_EQ(std::string(xpm[1 + colours + row]).size(), 32u) << "row " << row;

    QImage image(xpm);
    ASSERT_EQ(image.size(), QSize(32, 32));
    int opaque = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            opaque += qAlpha(image.pixel(x, y)) == 255;
    // 1024 / 3 is 341 in whole numbers, so at least 342 pixels must be opaque. A picture that
    // parses but is nearly all transparent fails.
    EXPECT_GT(opaque, 32 * 32 / 3);
}

// The renderings are made from the program's own picture: the 32-pixel one is
// that picture exactly, the whole-number enlargements repeat its pixels.
TEST(Desktop, IconRenderingsAreTheDrawingAtEachSize)
{
    ZOLT_TOOL(rsvg, "rsvg-convert");
    TempDir tmp;
    // QImage's == also compares the pixel format, so each picture is brought to ARGB32 before it
    // is compared.
    QImage small = QImage(IconXpm()).convertToFormat(QImage::Format_ARGB32);
    for (int size : IconSizes) {
        SCOPED_TRACE(size);
        std::string path =
            Source + "/res/icons/org.zolterra.Zolterra-" + std::to_string(size) + ".png";
        QImage png = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(png.isNull()) << path;
        EXPECT_EQ(png.size(), QSize(size, size)) << path;
        // The drawing rendered at the size, not a smaller picture scaled.
        const std::string rendered = tmp / (std::to_string(size) + ".png");
        ASSERT_EQ(RunProgram({rsvg, "-w", std::to_string(size), "-h", std::to_string(size), "-o", rendered,
                              Source + "/res/icons/org.zolterra.Zolterra.svg"}).status, 0);
        // Each pixel must match, so a change to the SVG means rendering all the PNGs again.
        EXPECT_EQ(png, QImage(QString::fromStdString(rendered)).convertToFormat(QImage::Format_ARGB32)) << path;
        // Above 32 pixels the file must differ from the program's small picture scaled up; 16, 24
        // and 32 are held against the SVG alone.
        if (size > 32) {
            EXPECT_NE(png, small.scaled(size, size)) << path;
        }
    }
}

TEST(Desktop, InstallPutsEachFileWhereTheDesktopLooks)
{
    ZOLT_TOOL(cmake, "cmake");
    TempDir prefix;
    // Installs from the build folder into a temporary prefix, so the program must have been built
    // before this test runs.
    RunResult run = RunProgram({cmake, "--install", ZOLT_BINARY_DIR, "--prefix", prefix.path});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> wanted = {
        "bin/zoltwork",
        "bin/zoltwork-cli",
        "share/applications/org.zolterra.Zolterra.desktop",
        "share/metainfo/org.zolterra.Zolterra.metainfo.xml",
        "share/mime/packages/org.zolterra.Zolterra.xml",
        "share/man/man1/zoltwork.1.gz",
        "share/man/man1/zoltwork-cli.1.gz",
        "share/bash-completion/completions/zoltwork-cli",
        "share/icons/hicolor/scalable/apps/org.zolterra.Zolterra.svg",
        "share/doc/zolterra/copyright",
        "share/doc/zolterra/changelog.gz",
        "share/doc/zolterra-cli/copyright",
        "share/doc/zolterra-cli/changelog.gz",
    };
    // Only the folder tells the installed sizes apart, since the file name is the same in each: 16
    // gives hicolor/16x16/apps.
    for (int size : IconSizes)
        wanted.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                         "/apps/org.zolterra.Zolterra.png");
    for (const std::string& file : wanted)
        EXPECT_TRUE(FileExists(prefix / file)) << file;
    // The installed name no longer shows the size, so a picture put in the wrong folder would pass
    // the checks above. The 48-pixel one is compared by content as a sample.
    EXPECT_EQ(ReadWholeFile(prefix / "share/icons/hicolor/48x48/apps/org.zolterra.Zolterra.png"),
              ReadWholeFile(Source + "/res/icons/org.zolterra.Zolterra-48.png"));
}

}  // namespace
