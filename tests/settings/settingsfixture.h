// What the settings tests share: a fresh config folder and the defaults in
// the Settings record before and after each test, and the log lines written
// meanwhile.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log/log.h"
#include "settings/settings.h"
#include "testutil.h"

inline std::vector<std::string>& LoggedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void CollectLogLine(const char* line)
{
    LoggedLines().push_back(line);
}

struct SettingsRecord {
    int launchDecoded, checkFileSize, testCheckSum, writeFileSize, writeTable, useBackQuote,
        dragDropDecode;
    std::string outDir;
    EncodeFormat format = EncodeFormat::Uu;
    int partLines = 0;
    bool operator==(const SettingsRecord&) const = default;
};

inline SettingsRecord DefaultRecord()
{
    return {0, 1, 1, 1, 1, 1, 1, ""};
}

inline SettingsRecord CurrentRecord()
{
    return {Settings.LaunchDecoded, Settings.CheckFileSize, Settings.TestCheckSum, Settings.WriteFileSize,
            Settings.WriteTable,    Settings.UseBackQuote,  Settings.DragDropDecode, Settings.OutDir,
            Settings.Format,        Settings.PartLines};
}

inline void SetRecord(const SettingsRecord& r)
{
    Settings.LaunchDecoded = r.launchDecoded;
    Settings.CheckFileSize = r.checkFileSize;
    Settings.TestCheckSum = r.testCheckSum;
    Settings.WriteFileSize = r.writeFileSize;
    Settings.WriteTable = r.writeTable;
    Settings.UseBackQuote = r.useBackQuote;
    Settings.DragDropDecode = r.dragDropDecode;
    Settings.OutDir = r.outDir;
    Settings.Format = r.format;
    Settings.PartLines = r.partLines;
}

inline void PrintTo(const SettingsRecord& r, std::ostream* os)
{
    *os << "{" << r.launchDecoded << "," << r.checkFileSize << "," << r.testCheckSum << ","
        << r.writeFileSize << "," << r.writeTable << "," << r.useBackQuote << ","
        << r.dragDropDecode << ",\"" << r.outDir << "\"," << EncodeFormatName(r.format) << "," << r.partLines << "}";
}

inline std::string SettingsFolder()
{
    return TestConfigDir() + "/zolterra";
}

inline std::string SettingsFile()
{
    return SettingsFolder() + "/ZOLTWORK.INI";
}

inline void WriteSettingsFile(const std::string& text)
{
    std::filesystem::create_directories(SettingsFolder());
    WriteWholeFile(SettingsFile(), text);
}

class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        // LogLine's scroll arithmetic needs the metrics a main window would set.
        Log.CharWidth = 8;
        Log.LineHeight = 16;
        SetLogObserver(CollectLogLine);
    }
    void TearDown() override
    {
        SetLogObserver(nullptr);
        Reset();
    }
    static void Reset()
    {
        SetRecord(DefaultRecord());
        LoggedLines().clear();
        std::error_code ec;
        std::filesystem::remove_all(SettingsFolder(), ec);
    }
};
