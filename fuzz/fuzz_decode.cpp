// libFuzzer target: any bytes, written as an input file, go through the whole
// decode into an output folder of their own, with every question refused.
// Besides the sanitizers' checks it aborts when a decode leaves anything
// outside that folder, or anything but plain files in it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#include "decode/inputfile.h"
#include "log/appstate.h"
#include "platform/seam.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

struct FUZZPLACE {
    std::string root, config, in, out, input;
    std::set<std::string> workingFolder;
};

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

[[noreturn]] void Fail(const std::string& what)
{
    fprintf(stderr, "fuzz_decode: %s\n", what.c_str());
    abort();
}

std::string FuzzRoot;

void RemoveFuzzRoot()
{
    std::error_code ec;
    fs::remove_all(FuzzRoot, ec);
}

const FUZZPLACE& Place()
{
    static const FUZZPLACE place = [] {
        char name[] = "/tmp/zolt-fuzz-XXXXXX";
        if (!mkdtemp(name))
            Fail("no temporary folder");
        FUZZPLACE p;
        p.root = FuzzRoot = name;
        atexit(RemoveFuzzRoot);
        p.config = p.root + "/config";
        p.in = p.root + "/in";
        p.out = p.root + "/out";
        p.input = p.in + "/input.uue";
        fs::create_directories(p.config);
        fs::create_directories(p.in);
        fs::create_directories(p.out);
        // Never the user's own settings or profile.
        setenv("XDG_CONFIG_HOME", p.config.c_str(), 1);
        p.workingFolder = Names(".");

        seam::AnswerPickers([](const seam::PickerRequest&) { return seam::PickerAnswer{}; });
        seam::AnswerMessageBoxes(
            [](const seam::MessageBoxRequest& r) { return r.type == MB_YESNO ? IDNO : IDCANCEL; });
        OutDir = p.out + "/";
        LaunchDecoded = 0;
        CheckFileSize = 1;
        TestCheckSum = 1;
        return p;
    }();
    return place;
}

void CheckNothingEscaped(const FUZZPLACE& p)
{
    if (Names(p.root) != std::set<std::string>{"config", "in", "out"})
        Fail("a file appeared beside the output folder");
    if (Names(p.in) != std::set<std::string>{"input.uue"})
        Fail("a file appeared beside the input");
    if (!Names(p.config).empty())
        Fail("a file appeared in the config folder");
    if (Names(".") != p.workingFolder)
        Fail("a file appeared in the working folder");
    for (const auto& entry : fs::directory_iterator(p.out)) {
        if (!entry.is_regular_file() || entry.is_symlink())
            Fail("not a plain file in the output folder: " + entry.path().string());
        fs::remove(entry.path());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FUZZPLACE& p = Place();
    FILE* f = fopen(p.input.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0)
        Fail("cannot write the input");
    DecodeInputFile(p.input.c_str(), nullptr, AppInstance);
    CheckNothingEscaped(p);
    return 0;
}
