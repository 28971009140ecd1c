// zoltwork-cli links the console flavour of the API layer: the dynamic loader,
// asked to report every library it loads, names no Qt library, whether the
// program only answers --version or encodes and decodes a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

RunResult TracedCli(const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<std::string> argv{ZOLT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, {"LD_DEBUG=libs", "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="},
                      cwd);
}

TEST(ConsoleFlavour, LoadsNoQtLibrary)
{
    TempDir dir;
    WriteWholeFile(dir / "data.bin", RandomBytes(3000, 7));
    const std::vector<std::vector<std::string>> runs = {
        {"--version"},
        {"encode", "--no-settings", "data.bin"},
        {"decode", "--no-settings", "-o", "out", "data.bin.uue"},
    };
    std::filesystem::create_directory(dir / "out");
    for (const auto& args : runs) {
        RunResult r = TracedCli(args, dir.path);
        SCOPED_TRACE(args.front());
        EXPECT_EQ(r.status, 0) << r.err;
        // The trace is there, so its silence about Qt means something.
        EXPECT_NE(r.err.find("libc.so.6"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("libQt"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadWholeFile(dir / "out/data.bin"), RandomBytes(3000, 7));
}

}  // namespace
