// The layer's test hooks stay out of the program: of its sources only the
// hooks' own source includes testhooks.h, and seam.h, the answerers, only
// through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// The program's sources (relative to the source tree) that include header.
std::set<std::string> ProgramIncluders(const std::string& header)
{
    namespace fs = std::filesystem;
    const fs::path root = ZOLT_SOURCE_DIR;
    const std::string directive = "#include \"" + header + "\"";
    std::set<std::string> found;
    for (const char* folder : {"app", "cli", "console", "core", "jobs", "log", "platform", "res", "settings"})
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);)
                if (line.rfind(directive, 0) == 0)
                    found.insert(fs::relative(entry.path(), root).string());
        }
    return found;
}

}  // namespace

TEST(TestHooks, TheProgramsSourcesIncludeThemOnlyWhereAllowed)
{
    const struct {
        const char* header;
        std::set<std::string> includers;
    } cases[] = {
        {"platform/testhooks.h", {"platform/testhooks.cpp"}},
        {"platform/seam.h", {"platform/testhooks.h"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramIncluders(c.header), c.includers) << c.header;
}
