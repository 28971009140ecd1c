// The Debian packages as a user gets them from `make package`: what lintian
// says of them, what each holds, the programs run from a scratch root, the
// desktop files where they are installed, and `make install` putting the same
// files in place. Under ctest a fixture builds the packages once; run alone,
// this program builds them first.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include "platform/resource.h"
#include "res/validators.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;

const std::string Source = ZOLT_SOURCE_DIR;
const std::string Release = ZOLT_RELEASE_DIR;
const std::string Version = ZoltVersion.productVersionText;

// make as a fresh command: a make running the tests passes its own flags and
// variables on to children, which must not reach this one. The umask is a
// strict one (as the fixture's), so that no folder mode comes from it.
RunResult Make(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {FindTool("make"), "-C", Source, "RELEASE_BUILD=" + Release,
                                     "JOBS=4"};
    argv.insert(argv.end(), args.begin(), args.end());
    mode_t old = umask(027);
    RunResult run = RunProgram(argv, {"MAKEFLAGS=", "MFLAGS=", "MAKELEVEL=", "MAKEOVERRIDES="});
    umask(old);
    return run;
}

class BuiltPackages : public testing::Environment {
    void SetUp() override
    {
        if (std::getenv("ZOLT_PACKAGES_BUILT"))
            return;
        RunResult run = Make({"package"});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }
};
testing::Environment* const Built = testing::AddGlobalTestEnvironment(new BuiltPackages);

std::string Tool(const std::string& name)
{
    std::string path = FindTool(name);
    EXPECT_FALSE(path.empty()) << name << " is not installed";
    return path;
}

// The one file NAME_VERSION_ARCH.deb of a package.
std::string Deb(const std::string& package)
{
    std::string prefix = package + "_" + Version + "_";
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(Release + "/packages"))
        if (entry.path().filename().string().rfind(prefix, 0) == 0 &&
            entry.path().extension() == ".deb")
            found.push_back(entry.path());
    EXPECT_EQ(found.size(), 1u) << package;
    return found.empty() ? "" : found[0];
}

// One field's value and a newline ("\n" for a field that is absent), or with
// no field the whole control file.
std::string Field(const std::string& deb, const std::string& field = "")
{
    std::vector<std::string> argv = {Tool("dpkg-deb"), "--field", deb};
    if (!field.empty())
        argv.push_back(field);
    RunResult run = RunProgram(argv);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// A package unpacked as dpkg would install it, under a scratch root.
struct Unpacked {
    TempDir root;
    explicit Unpacked(const std::vector<std::string>& packages)
    {
        for (const std::string& package : packages) {
            RunResult run = RunProgram({Tool("dpkg-deb"), "-x", Deb(package), root.path});
            EXPECT_EQ(run.status, 0) << package << run.err;
        }
    }
};

// Every regular file under a folder with its bytes, by its path relative to
// the folder, and every folder in it, its path ending in "/".
std::map<std::string, std::string> FilesUnder(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_directory())
            files[name + "/"] = "";
        else if (entry.is_regular_file())
            files[name] = ReadWholeFile(entry.path());
    }
    return files;
}

std::string Squeezed(const std::string& text)
{
    std::istringstream words(text);
    std::string out, word;
    while (words >> word)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

TEST(Packages, LintianReportsNoErrorOrWarning)
{
    RunResult run = RunProgram(
        {Tool("lintian"), "--fail-on", "error,warning", Deb("zolterra"), Deb("zolterra-cli")});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("E: ", 0) != 0 && line.rfind("W: ", 0) != 0) << line;
}

// Each installed icon is a picture of the size its folder names, read from
// its PNG header.
TEST(Packages, IconsHaveTheSizesTheirFoldersName)
{
    Unpacked unpacked({"zolterra"});
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::string png =
            ReadWholeFile(unpacked.root / ("usr/share/icons/hicolor/" + name + "/apps/org.zolterra.Zolterra.png"));
        ASSERT_GE(png.size(), 24u) << name;
        auto number = [&png](size_t at) {
            return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16)
                   | (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(png.substr(12, 4), "IHDR") << name;
        EXPECT_EQ(number(16), size) << name;
        EXPECT_EQ(number(20), size) << name;
    }
}

// Each package holds exactly its files, owned by root, programs executable,
// folders open to all, everything else plain, and no other file (a lintian
// override included).
TEST(Packages, EachHoldsExactlyItsFiles)
{
    std::vector<std::string> window = {
        "usr/bin/zoltwork",
        "usr/share/applications/org.zolterra.Zolterra.desktop",
        "usr/share/metainfo/org.zolterra.Zolterra.metainfo.xml",
        "usr/share/mime/packages/org.zolterra.Zolterra.xml",
        "usr/share/man/man1/zoltwork.1.gz",
        "usr/share/doc/zolterra/copyright",
        "usr/share/doc/zolterra/changelog.gz",
    };
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        window.push_back("usr/share/icons/hicolor/" + std::to_string(size) + "x" +
                         std::to_string(size) + "/apps/org.zolterra.Zolterra.png");
    window.push_back("usr/share/icons/hicolor/scalable/apps/org.zolterra.Zolterra.svg");
    const std::pair<std::string, std::vector<std::string>> packages[] = {
        {"zolterra", window},
        {"zolterra-cli",
         {"usr/bin/zoltwork-cli", "usr/share/man/man1/zoltwork-cli.1.gz",
          "usr/share/bash-completion/completions/zoltwork-cli",
          "usr/share/doc/zolterra-cli/copyright", "usr/share/doc/zolterra-cli/changelog.gz"}},
    };
    for (const auto& [package, wanted] : packages) {
        RunResult run = RunProgram({Tool("dpkg-deb"), "--contents", Deb(package)});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> files;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            std::string mode, owner, size, date, time, path;
            std::istringstream(line) >> mode >> owner >> size >> date >> time >> path;
            EXPECT_EQ(owner, "root/root") << line;
            path = path.substr(path.rfind("./", 0) == 0 ? 2 : 0);
            if (mode[0] == 'd') {
                EXPECT_EQ(mode, "drwxr-xr-x") << line;
                continue;
            }
            files.push_back(path);
            bool program = path.rfind("usr/bin/", 0) == 0;
            EXPECT_EQ(mode, program ? "-rwxr-xr-x" : "-rw-r--r--") << line;
        }
        EXPECT_THAT(files, testing::UnorderedElementsAreArray(wanted)) << package;
    }
}

// The console package installs where Qt is absent; the window package asks
// for what it links, and recommends the desktop's opener it opens documents
// with. Both carry the program's version and a real description.
TEST(Packages, ControlFieldsNameVersionDependenciesAndDescription)
{
    const struct {
        const char* package;
        const char* needs;
        const char* recommends;  // the field's line, or "" for none
    } cases[] = {{"zolterra", "libqt6widgets6", "Recommends: xdg-utils, qt6-translations-l10n\n"},
                 {"zolterra-cli", "libstdc++6", ""}};
    for (const auto& c : cases) {
        std::string deb = Deb(c.package);
        EXPECT_EQ(Field(deb, "Package"), std::string(c.package) + "\n");
        EXPECT_EQ(Field(deb, "Version"), Version + "\n");
        // An unmatched search leaves the field's line empty.
        std::smatch recommends;
        std::string control = Field(deb);
        std::regex_search(control, recommends, std::regex("(^|\n)(Recommends:[^\n]*\n)"));
        EXPECT_EQ(recommends[2].str(), c.recommends) << c.package;
        std::string depends = Field(deb, "Depends");
        EXPECT_NE(depends.find(c.needs), std::string::npos) << depends;
        if (std::string(c.package) == "zolterra-cli") {
            EXPECT_EQ(depends.find("qt"), std::string::npos) << depends;
        }
        // A synopsis, then paragraphs of at least a few lines.
        std::string description = Field(deb, "Description");
        EXPECT_GE(std::count(description.begin(), description.end(), '\n'), 8) << description;
        EXPECT_NE(description.find("\n .\n"), std::string::npos) << description;
    }
}

// The programs from the packages, not from the build tree, decode a posting:
// the console program into a folder, the window program (with no display)
// beside its input.
TEST(Packages, ProgramsFromAScratchRootDecodeASample)
{
    Unpacked unpacked({"zolterra", "zolterra-cli"});
    const std::string posting = "From: someone\nSubject: sample\n\n"
                                "begin 644 packaged.txt\n"
                                "36F]L=&5R<F$@<&%C:V%G960N\"@``\n"
                                "`\nend\n";
    const struct {
        const char* program;
        std::vector<std::string> options;
        const char* output;
    } cases[] = {
        {"zoltwork-cli", {"decode", "--no-settings", "-d", "out"}, "out/packaged.txt"},
        {"zoltwork", {}, "packaged.txt"},
    };
    for (const auto& c : cases) {
        TempDir work;
        WriteWholeFile(work / "posting.txt", posting);
        std::vector<std::string> argv = {unpacked.root / ("usr/bin/" + std::string(c.program))};
        for (const std::string& option : c.options)
            argv.push_back(option == "out" ? work / "out" : option);
        argv.push_back(work / "posting.txt");
        RunResult run = RunProgram(argv, {"QT_QPA_PLATFORM=offscreen"}, work.path);
        EXPECT_EQ(run.status, 0) << c.program << run.out << run.err;
        EXPECT_EQ(ReadWholeFile(work / c.output), "Zolterra packaged.\n") << c.program;
    }
    RunResult version = RunProgram({unpacked.root / "usr/bin/zoltwork-cli", "--version"});
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "zoltwork-cli " + Version);
}

TEST(Packages, DesktopFilesValidateWhereInstalled)
{
    Unpacked unpacked({"zolterra"});
    std::string entry = unpacked.root / "usr/share/applications/org.zolterra.Zolterra.desktop";
    EXPECT_THAT(DesktopEntryProblems(Tool("desktop-file-validate"), entry), testing::IsEmpty());
    ExpectOnlyEncodedTextClaimed(
        ReadWholeFile(entry),
        ReadWholeFile(unpacked.root / "usr/share/metainfo/org.zolterra.Zolterra.metainfo.xml"));
    // The tree check also finds the desktop entry and the icon the metainfo names.
    EXPECT_THAT(AppstreamProblems(Tool("appstreamcli"), "validate-tree", unpacked.root.path),
                testing::IsEmpty());
}

// The copyright file carries LICENSE's text; the changelog is CHANGELOG.md's
// newest release in Debian's form, named after the package.
TEST(Packages, CopyrightAndChangelogComeFromTheSources)
{
    std::string license = ReadWholeFile(Source + "/LICENSE");
    license = license.substr(license.find("Permission is hereby granted"));
    std::string changelog = ReadWholeFile(Source + "/CHANGELOG.md");
    std::smatch newest;
    ASSERT_TRUE(std::regex_search(changelog, newest,
                                  std::regex("\\n## [^\\n]*\\n((?:[^#][^\\n]*\\n|\\n)*)")));
    std::string items = std::regex_replace(newest[1].str(), std::regex("(^|\\n)- "), "$1* ");

    Unpacked unpacked({"zolterra", "zolterra-cli"});
    for (const std::string package : {"zolterra", "zolterra-cli"}) {
        std::string doc = unpacked.root / ("usr/share/doc/" + package);
        std::string copyright = ReadWholeFile(doc + "/copyright");
        const std::string format =
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n";
        EXPECT_EQ(copyright.rfind(format, 0), 0u);
        size_t text = copyright.find("License: Expat\n");
        ASSERT_NE(text, std::string::npos) << copyright;
        std::string body = copyright.substr(text + 15);
        body = std::regex_replace(body, std::regex("(^|\\n) \\.\\n"), "$1\n");
        body = std::regex_replace(body, std::regex("(^|\\n) "), "$1");
        EXPECT_EQ(body, license);

        RunResult plain = RunProgram({Tool("gzip"), "-dc", doc + "/changelog.gz"});
        ASSERT_EQ(plain.status, 0) << plain.err;
        WriteWholeFile(unpacked.root / "changelog", plain.out);
        auto parsed = [&](const std::string& field) {
            RunResult run = RunProgram({Tool("dpkg-parsechangelog"), "-l",
                                        unpacked.root / "changelog", "-S", field});
            EXPECT_EQ(run.status, 0) << run.err;
            return run.out;
        };
        EXPECT_EQ(parsed("Source"), package + "\n");
        EXPECT_EQ(parsed("Version"), Version + "\n");
        std::string changes = parsed("Changes");
        changes = changes.substr(changes.find("urgency=medium\n") + 15);  // after the heading
        changes = std::regex_replace(changes, std::regex("(^|\\n) ?\\.(?=\\n|$)"), "$1");
        EXPECT_EQ(Squeezed(changes), Squeezed(items)) << package;
    }
}

// The release notes in Debian's form: every release, newest first, items
// wrapped within 79 columns (a word longer than that on a line of its own),
// list separators and brackets kept, the weekday right; text under a heading
// that is no item stops the build rather than go missing.
TEST(DebianChangelog, ComesFromTheReleaseNotes)
{
    const struct {
        std::string name;
        std::string notes;
        int status;
        std::string wanted;  // the changelog, or a part of the error
    } cases[] = {
        {"two releases",
         "# Changelog\n\nIntro; not [copied].\n\n"
         "## 1.1.0 - 2028-02-29\n\n"
         "- Short item; with [brackets].\n"
         "- A long item that goes on and on past the width of one line so that it must\n"
         "  be wrapped, with a word too long for any line:\n"
         "  " + std::string(80, 'a') + " end.\n\n"
         "## 1.0.0 - 2026-12-24\n\n- First release.\n",
         0,
         "demo (1.1.0) unstable; urgency=medium\n\n"
         "  * Short item; with [brackets].\n"
         "  * A long item that goes on and on past the width of one line so that it must\n"
         "    be wrapped, with a word too long for any line:\n"
         "    " + std::string(80, 'a') + "\n"
         "    end.\n\n"
         " -- A B <a@b.invalid>  Tue, 29 Feb 2028 12:00:00 +0000\n\n"
         "demo (1.0.0) unstable; urgency=medium\n\n"
         "  * First release.\n\n"
         " -- A B <a@b.invalid>  Thu, 24 Dec 2026 12:00:00 +0000\n"},
        {"a paragraph under a heading", "## 1.0.0 - 2026-12-24\n\n- Item.\nStray text.\n", 1,
         "notes.md:4: not a release heading or an item: Stray text."},
        {"no release", "# Changelog\n\nNothing yet.\n", 1, "notes.md: no release heading"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteWholeFile(dir / "notes.md", c.notes);
        RunResult run = RunProgram(
            {Tool("cmake"), "-DPACKAGE=demo", "-DMAINTAINER=A B <a@b.invalid>",
             "-DINPUT=" + (dir / "notes.md"), "-DOUTPUT=" + (dir / "changelog"), "-P",
             Source + "/packaging/debian-changelog.cmake"});
        EXPECT_EQ(run.status, c.status) << c.name << run.err;
        if (c.status == 0) {
            EXPECT_EQ(ReadWholeFile(dir / "changelog"), c.wanted) << c.name;
        } else {
            EXPECT_NE(Squeezed(run.err).find(c.wanted), std::string::npos) << c.name << run.err;
        }
    }
}

// `make install` puts the packaged files in place, byte for byte: the same
// Release build, stripped; its folders have the packages' modes.
TEST(Packages, MakeInstallPutsThePackagedFiles)
{
    TempDir prefix;
    RunResult run = Make({"install", "PREFIX=" + prefix.path});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    Unpacked unpacked({"zolterra", "zolterra-cli"});
    std::map<std::string, std::string> installed = FilesUnder(prefix.path);
    std::map<std::string, std::string> packaged = FilesUnder(unpacked.root / "usr");
    std::vector<std::string> installedNames, packagedNames;
    for (const auto& [name, bytes] : installed)
        installedNames.push_back(name);
    for (const auto& [name, bytes] : packaged)
        packagedNames.push_back(name);
    ASSERT_EQ(installedNames, packagedNames);
    for (const auto& [name, bytes] : packaged)
        EXPECT_TRUE(installed[name] == bytes) << name;
    for (const auto& [name, bytes] : installed) {
        if (name.back() == '/') {
            EXPECT_EQ(fs::status(prefix / name).permissions(), fs::perms(0755)) << name;
        }
    }
}

}  // namespace
