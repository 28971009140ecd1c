// CreateOutputFile and PublishOutputFile seen through the files on disk, on
// every file system the machine offers and with the shim taking away what
// some file systems lack: a name holds a whole file or nothing, and a name
// that is taken is never replaced or written through unless asked.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fsvariants.h"
#include "platform/winapi.h"
#include "testutil.h"

namespace {

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

HFILE Written(const std::string& path, const std::string& bytes)
{
    HFILE file = CreateOutputFile(path.c_str());
    if (file != HFILE_ERROR) {
        EXPECT_EQ(_lwrite(file, bytes.data(), static_cast<UINT>(bytes.size())), bytes.size());
    }
    return file;
}

}  // namespace

class Publish : public testing::TestWithParam<FsKind> {
protected:
    std::unique_ptr<FsFolder> fs;
    void SetUp() override
    {
        fs = std::make_unique<FsFolder>(GetParam());
        if (!fs->skip.empty())
            GTEST_SKIP() << fs->skip;
    }
    void TearDown() override { fs.reset(); }

    // What a publish that worked answers on this file system.
    void ExpectPublished(int result)
    {
        if (GetParam() == FsKind::NoLink)
            EXPECT_EQ(result, 1) << "the name is taken exclusively, then renamed over";
        else if (GetParam() == FsKind::Vfat)
            EXPECT_TRUE(result == 0 || result == 1) << result;
        else
            EXPECT_EQ(result, 0);
    }
};

TEST_P(Publish, ANewNameAppearsOnlyWhenTheFileIsComplete)
{
    const std::string data = RandomBytes(300000, 4);
    HFILE file = Written(*fs / "new.bin", data);
    ASSERT_NE(file, HFILE_ERROR) << strerror(errno);
    EXPECT_EQ(FlushOutputFile(file), 0);
    EXPECT_FALSE(FileExists(*fs / "new.bin")) << "nothing under the name while writing";
    ExpectPublished(PublishOutputFile(file, (*fs / "new.bin").c_str(), PUBLISH_NOREPLACE));
    EXPECT_EQ(ReadWholeFile(*fs / "new.bin"), data);
    EXPECT_EQ(Names(fs->path), std::set<std::string>{"new.bin"}) << "no temporary name left";
    struct stat st;
    ASSERT_EQ(stat((*fs / "new.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u) << "never executable";

    // An empty file is a file too; and one that is given up leaves nothing.
    file = Written(*fs / "empty", "");
    ASSERT_NE(file, HFILE_ERROR);
    ExpectPublished(PublishOutputFile(file, (*fs / "empty").c_str(), PUBLISH_NOREPLACE));
    EXPECT_EQ(ReadWholeFile(*fs / "empty"), "");
    file = Written(*fs / "dropped", "some bytes");
    DiscardOutputFile(file);
    file = Written(*fs / "closed", "some bytes");
    _lclose(file);
    EXPECT_EQ(Names(fs->path), (std::set<std::string>{"new.bin", "empty"}));
}

TEST_P(Publish, ANewOutputEndsWhereItsBytesEndAndAMovedOneWhereItReallyEnds)
{
    HFILE file = Written(*fs / "sized", "0123456789");
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_llseek(file, 0, FILE_END), 10);
    ASSERT_EQ(_llseek(file, 2, FILE_BEGIN), 2);
    ASSERT_EQ(_lwrite(file, "abc", 3), 3u);
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), 5);
    EXPECT_EQ(_llseek(file, 0, FILE_END), 10) << "the end, not where the last write stopped";
    ExpectPublished(PublishOutputFile(file, (*fs / "sized").c_str(), PUBLISH_NOREPLACE));
    EXPECT_EQ(ReadWholeFile(*fs / "sized"), "01abc56789");
}

TEST_P(Publish, TakenNamesAreKeptAndNeverWrittenThrough)
{
    TempDir outside;
    WriteWholeFile(outside / "target", "outside");
    WriteWholeFile(*fs / "old", "old contents");
    symlink((outside / "target").c_str(), (*fs / "link").c_str());
    symlink((outside / "absent").c_str(), (*fs / "dangling").c_str());
    mkdir((*fs / "folder").c_str(), 0755);
    const bool links = FileExists(*fs / "link");  // vfat has none

    for (const char* name : {"old", "link", "dangling", "folder", "late"}) {
        HFILE file = Written(*fs / name, "new data");
        ASSERT_NE(file, HFILE_ERROR) << name;
        // A name taken while the job runs counts as taken at the end.
        if (std::string(name) == "late")
            WriteWholeFile(*fs / "late", "came first");
        errno = 0;
        EXPECT_EQ(PublishOutputFile(file, (*fs / name).c_str(), PUBLISH_NOREPLACE), HFILE_ERROR) << name;
        EXPECT_EQ(errno, EEXIST) << name;
        // Still the caller's: it goes under another name.
        ExpectPublished(PublishOutputFile(file, (*fs / (std::string(name) + ".2")).c_str(), PUBLISH_NOREPLACE));
        EXPECT_EQ(ReadWholeFile(*fs / (std::string(name) + ".2")), "new data") << name;
    }
    EXPECT_EQ(ReadWholeFile(*fs / "old"), "old contents");
    EXPECT_EQ(ReadWholeFile(*fs / "late"), "came first");
    EXPECT_EQ(ReadWholeFile(outside / "target"), "outside");
    EXPECT_FALSE(FileExists(outside / "absent"));
    std::set<std::string> expected = {"old", "old.2", "folder", "folder.2", "late", "late.2", "link.2", "dangling.2"};
    if (links)
        expected.insert({"link", "dangling"});
    EXPECT_EQ(Names(fs->path), expected);
}

TEST_P(Publish, ReplacingByChoiceKeepsTheOldFileUntilTheNewOneIsWhole)
{
    WriteWholeFile(*fs / "old", "old contents");
    HFILE file = Written(*fs / "old", "new");
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(ReadWholeFile(*fs / "old"), "old contents") << "untouched while writing";
    EXPECT_EQ(PublishOutputFile(file, (*fs / "old").c_str(), PUBLISH_REPLACE), 0);
    EXPECT_EQ(ReadWholeFile(*fs / "old"), "new");
    // A name that is free takes a replacing publish as well.
    file = Written(*fs / "free", "x");
    EXPECT_EQ(PublishOutputFile(file, (*fs / "free").c_str(), PUBLISH_REPLACE), 0);
    EXPECT_EQ(Names(fs->path), (std::set<std::string>{"old", "free"}));
}

TEST_P(Publish, AKilledRunLeavesNothingUnderTheName)
{
    const std::string path = *fs / "cut.bin";
    pid_t child = fork();
    if (child == 0) {
        HFILE file = CreateOutputFile(path.c_str());
        std::string block(100000, 'x');
        for (int i = 0; i < 5; ++i)
            _lwrite(file, block.data(), static_cast<UINT>(block.size()));
        FlushOutputFile(file);
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    WaitForChild(child, &status);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(FileExists(path));
    // Where the file system has no file without a name, the hidden
    // temporary name is what a killed run leaves.
    for (const std::string& name : Names(fs->path))
        EXPECT_EQ(name.rfind(".zoltwork-", 0), 0u) << name;
}

TEST_P(Publish, AnotherFolderOrAnotherFileSystemGetsTheSameBytes)
{
    const std::string data = RandomBytes(200000, 6);
    mkdir((*fs / "sub").c_str(), 0755);
    TempDir disk;
    struct {
        std::string path;
    } targets[] = {{*fs / "sub/moved"}, {disk / "copied"}};
    for (const auto& target : targets) {
        HFILE file = Written(*fs / "made-here", data);
        ASSERT_NE(file, HFILE_ERROR);
        const int result = PublishOutputFile(file, target.path.c_str(), PUBLISH_NOREPLACE);
        EXPECT_TRUE(result == 0 || result == 1) << target.path << ": " << strerror(errno);
        EXPECT_TRUE(ReadWholeFile(target.path) == data) << target.path;
    }
    EXPECT_EQ(Names(fs->path), std::set<std::string>{"sub"});
    EXPECT_EQ(Names(disk.path), std::set<std::string>{"copied"});
}

TEST_P(Publish, CreateFailsWhereTheFolderTakesNoFile)
{
    errno = 0;
    EXPECT_EQ(CreateOutputFile((*fs / "missing/x").c_str()), HFILE_ERROR);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(CreateOutputFile((*fs / "").c_str()), HFILE_ERROR) << "a folder is no file name";
    if (geteuid() != 0 && GetParam() != FsKind::Vfat) {
        mkdir((*fs / "locked").c_str(), 0555);
        errno = 0;
        EXPECT_EQ(CreateOutputFile((*fs / "locked/x").c_str()), HFILE_ERROR);
        EXPECT_EQ(errno, EACCES);
    }
}

TEST_P(Publish, AHeldFolderKeepsItsFilesWhenItIsSwappedForALink)
{
    // The folder as named, a link the user named to a folder, and each
    // swapped for a link to another folder while a file is written.
    mkdir((*fs / "out").c_str(), 0755);
    mkdir((*fs / "other").c_str(), 0755);
    ASSERT_EQ(symlink("out", (*fs / "named-link").c_str()), 0);
    for (const std::string named : {"out", "named-link"}) {
        HFOLDER folder = OpenOutputFolder((*fs / named).c_str());
        ASSERT_NE(folder, nullptr) << named << ": " << strerror(errno);
        HFILE file = CreateOutputFileIn(folder, "x.bin");
        ASSERT_NE(file, HFILE_ERROR) << strerror(errno);
        ASSERT_EQ(_lwrite(file, "abc", 3), 3u);
        ASSERT_EQ(rename((*fs / "out").c_str(), (*fs / "moved").c_str()), 0);
        ASSERT_EQ(symlink("other", (*fs / "out").c_str()), 0);
        struct stat info;
        EXPECT_FALSE(GetOutputNameInfo(folder, "x.bin", FALSE, &info)) << named;
        ExpectPublished(PublishOutputFileIn(file, folder, "x.bin", PUBLISH_NOREPLACE));
        char where[4096];
        ASSERT_GT(GetOutputFolderPath(folder, where, sizeof where), 0u);
        EXPECT_EQ(std::filesystem::path(where).filename(), "moved") << named;
        CloseOutputFolder(folder);
        EXPECT_EQ(ReadWholeFile(*fs / "moved/x.bin"), "abc") << named;
        EXPECT_TRUE(Names(*fs / "other").empty()) << named << ": nothing through the link";
        std::filesystem::remove(*fs / "out");
        std::filesystem::remove(*fs / "moved/x.bin");
        ASSERT_EQ(rename((*fs / "moved").c_str(), (*fs / "out").c_str()), 0);
    }
    // A file in place of the folder is no folder, and neither is nothing.
    WriteWholeFile(*fs / "plain", "x");
    errno = 0;
    EXPECT_EQ(OpenOutputFolder((*fs / "plain").c_str()), nullptr);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(OpenOutputFolder((*fs / "missing").c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, Publish,
                         testing::Values(FsKind::Disk, FsKind::Tmpfs, FsKind::Vfat, FsKind::NoTmpfile,
                                         FsKind::NoRenameNoReplace, FsKind::NoLink),
                         [](const testing::TestParamInfo<FsKind>& info) { return FsName(info.param); });
