// Small helpers shared by the tests: temporary folders, whole-file reads and
// writes, and running a program with its output captured.
#pragma once
#include <string>
#include <vector>

// The config folder ($XDG_CONFIG_HOME) that this test program uses.
std::string& TestConfigDir();

// A new empty folder under the system's temporary folder.
std::string MakeTempDir(const std::string& prefix = "zolt-test-");

// A temporary folder removed again when the object goes.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// The current directory while the object lives is folder (when not empty);
// afterwards it is the one the object found, even when that has gone since.
struct InFolder {
    int saved;
    explicit InFolder(const std::string& folder = "");
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// Deterministic pseudo-random bytes.
std::string RandomBytes(size_t count, unsigned seed);

// The full path of a program on PATH, or "" when there is none.
std::string FindTool(const std::string& name);

struct RunResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};
// Runs argv[0] with the given arguments and extra environment ("NAME=value";
// "NAME=" alone removes NAME), in folder cwd when it is not empty.
RunResult RunProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& env = {},
                     const std::string& cwd = "");
