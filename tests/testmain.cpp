// Every test program starts here: Qt on its offscreen platform, and a config
// folder of its own so that no test ever reads or writes the user's settings.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "testutil.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TestConfigDir() = MakeTempDir("zolt-config-");
    setenv("XDG_CONFIG_HOME", TestConfigDir().c_str(), 1);

    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();

    std::error_code ec;
    std::filesystem::remove_all(TestConfigDir(), ec);
    return rc;
}
