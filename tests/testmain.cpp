// Every test program starts here: Qt on its offscreen platform, a config
// folder of its own so that no test ever reads or writes the user's settings,
// and the guards that make each test start afresh and never wait for ever.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "programstate.h"
#include "testutil.h"

namespace {

const char* const PinnedFonts = "/usr/share/fonts/truetype/dejavu";

// The fonts the tests measure are the ones the bootstrap installs, whatever
// else the machine has: a font configuration of the test program's own knows
// only them, and names them for the families that the program asks for.
void PinFonts(const std::string& folder)
{
    if (!std::filesystem::is_directory(PinnedFonts))
        return;
    const std::string conf = folder + "/fonts.conf";
    WriteWholeFile(conf,
                   "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                   "  <dir>" + std::string(PinnedFonts) + "</dir>\n"
                   "  <cachedir>" + folder + "/cache</cachedir>\n"
                   "  <alias binding=\"same\"><family>Arial</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
                   "  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
                   "  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>\n"
                   "</fontconfig>\n");
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    TestConfigDir() = MakeTempDir("zolt-config-");
    setenv("XDG_CONFIG_HOME", TestConfigDir().c_str(), 1);
    const std::string fonts = MakeTempDir("zolt-fonts-");
    PinFonts(fonts);

    int rc;
    {
        QApplication app(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        InstallTestGuards();
        rc = RUN_ALL_TESTS();
    }

    std::error_code ec;
    std::filesystem::remove_all(TestConfigDir(), ec);
    std::filesystem::remove_all(fonts, ec);
    return rc;
}
