// Every test program starts here: Qt on its offscreen platform, a config
// folder of its own so that no test ever reads or writes the user's settings,
// and the guards that make each test start afresh and never wait for ever.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "programstate.h"
#include "testutil.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    TestConfigDir() = MakeTempDir("zolt-config-");
    setenv("XDG_CONFIG_HOME", TestConfigDir().c_str(), 1);

    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    InstallTestGuards();
    int rc = RUN_ALL_TESTS();

    std::error_code ec;
    std::filesystem::remove_all(TestConfigDir(), ec);
    return rc;
}
