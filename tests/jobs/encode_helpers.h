// Running the encoder on bytes and reading the text back, for the format and
// encoder tests.
#pragma once
#include <string>
#include <vector>

#include "core/format.h"
#include "jobs/encode.h"
#include "jobs/recordinghost.h"
#include "settings/settings.h"
#include "testutil.h"

struct ENCODESWITCHES {
    int table = 0;
    int size = 0;
    int backQuote = 1;
};

// The encoded text of bytes, written as "name" and encoded with the switches.
inline std::string EncodeBytes(const std::string& bytes, ENCODESWITCHES switches = {},
                               const std::string& name = "data.bin")
{
    TempDir dir;
    WriteWholeFile(dir / "in", bytes);
    SETTINGS settings;
    settings.WriteTable = switches.table;
    settings.WriteFileSize = switches.size;
    settings.UseBackQuote = switches.backQuote;
    RECORDINGHOST host;
    const EncodeResult result = EncodeFile(settings, host, name.c_str(), (dir / "in").c_str(), (dir / "out.uue").c_str());
    return result == EncodeResult::Written ? ReadWholeFile(dir / "out.uue") : "<failed>";
}

// The lines of a text whose every line ends with "\r\n"; a line end that is
// not complete shows as a line of its own holding "<no CRLF>".
inline std::vector<std::string> CrlfLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos || text.find('\n', start) < end) {
            lines.push_back("<no CRLF>");
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The reader's rule applied to one data line: the 3g bytes of its groups.
inline std::string UnpackGroups(const std::string& line)
{
    std::string bytes;
    for (size_t i = 1; i + 4 <= line.size(); i += 4) {
        int d1 = DecodeChar(line[i]), d2 = DecodeChar(line[i + 1]);
        int d3 = DecodeChar(line[i + 2]), d4 = DecodeChar(line[i + 3]);
        bytes += static_cast<char>((d1 << 2) | (d2 >> 4));
        bytes += static_cast<char>((d2 << 4) | (d3 >> 2));
        bytes += static_cast<char>((d3 << 6) | d4);
    }
    return bytes;
}
