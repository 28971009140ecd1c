// The console's words for each failure a job reports: one line on standard
// error, naming the file as the user named it and the reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "console/console.h"
#include "log/log.h"
#include "testutil.h"

namespace {

// What ReportFailure writes on standard error for the failure.
std::string Reported(const FAILURE& failure)
{
    TempDir dir;
    const std::string path = dir / "stderr";
    const int saved = dup(STDERR_FILENO);
    FILE* file = fopen(path.c_str(), "w");
    dup2(fileno(file), STDERR_FILENO);
    ReportFailure(failure);
    dup2(saved, STDERR_FILENO);
    close(saved);
    fclose(file);
    return ReadWholeFile(path);
}

}  // namespace

TEST(ConsoleReport, EachFailureKindInItsWords)
{
    StartConsoleLog(STDOUT_FILENO, true);
    SetReportInput("in.uue", "/work/in.uue");
    const std::string nospace = strerror(ENOSPC);
    const struct {
        FAILURE failure;
        std::string line;
    } cases[] = {
        {{FailureKind::MissingInput, "/work/in.uue", 0, ""}, "zoltwork-cli: in.uue: no such file\n"},
        {{FailureKind::UnreadableInput, "/work/in.uue", 0, ""}, "zoltwork-cli: in.uue: cannot open for reading\n"},
        {{FailureKind::UnreadableInput, "/work/in.uue", EIO, ""},
         "zoltwork-cli: in.uue: " + std::string(strerror(EIO)) + "\n"},
        {{FailureKind::NoSection, "/work/in.uue", 0, ""}, "zoltwork-cli: in.uue: no encoded file found\n"},
        {{FailureKind::PassedOver, "/out/a.bin", 0, ""},
         "zoltwork-cli: /out/a.bin: file exists, passed over (--overwrite replaces it)\n"},
        {{FailureKind::CreateFailed, "/out/a.bin", EISDIR, ""},
         "zoltwork-cli: /out/a.bin: " + std::string(strerror(EISDIR)) + "\n"},
        {{FailureKind::CreateFailed, "-", 0, ""}, "zoltwork-cli: standard output: cannot create the file\n"},
        {{FailureKind::WriteFailed, "/out/a.bin", ENOSPC, ""}, "zoltwork-cli: /out/a.bin: " + nospace + "\n"},
        {{FailureKind::Damaged, "/work/in.uue", 0, "file should have been 4 bytes long but was 3."},
         "zoltwork-cli: in.uue: file should have been 4 bytes long but was 3.\n"},
        {{FailureKind::Damaged, "/work/in.uue", 0, "Bad Checksum lines 1-1"},
         "zoltwork-cli: in.uue: Bad Checksum lines 1-1\n"},
        {{FailureKind::Other, "", 0, "could not read settings from /c/ZOLTWORK.INI: too large"},
         "zoltwork-cli: could not read settings from /c/ZOLTWORK.INI: too large\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reported(c.failure), c.line) << c.line;

    // The window program without a display names itself and no option.
    SetReportProgram("zoltwork");
    EXPECT_EQ(Reported({FailureKind::PassedOver, "/out/a.bin", 0, ""}),
              "zoltwork: /out/a.bin: file exists, passed over\n");
    SetLogObserver(nullptr);
}

TEST(ConsoleLog, PrintsEveryLineInOrderAndStoresNone)
{
    TempDir dir;
    const std::string path = dir / "log";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    StartConsoleLog(fileno(file), false);
    std::string want;
    for (int i = 0; i < 100000; ++i) {
        LogLine("Creating s%i.txt", i);
        want += "Creating s" + std::to_string(i) + ".txt\n";
    }
    const std::string wide(70000, 'w');
    LogLine("%s", wide.c_str());
    want += wide + "\n";
    FlushConsoleLog();
    EXPECT_EQ(Log.LogLineCount, 0);
    EXPECT_EQ(Log.LogLineText.size(), 0u);
    EXPECT_EQ(Log.LogLineBytes, 0u);
    EXPECT_EQ(ReadWholeFile(path), want);
    // Quiet again before the file's descriptor goes.
    StartConsoleLog(STDOUT_FILENO, true);
    SetLogObserver(nullptr);
    fclose(file);
}
