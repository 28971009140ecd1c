// What the decoder's tests share: encoded text built here independently of
// the encoder, the rotating sum as an oracle, and the decode run in a
// recording host.
#pragma once
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/crc32.h"
#include "jobs/recordinghost.h"
#include "settings/settings.h"
#include "testutil.h"

// One data line for up to 63 bytes, line feed ended; the character for 0 is
// the backquote unless spaces are asked for.
inline std::string UuLine(const std::string& bytes, bool backquote = true)
{
    auto put = [backquote](unsigned v) {
        return static_cast<char>(v == 0 && backquote ? '`' : 0x20 + v);
    };
    std::string line(1, put(static_cast<unsigned>(bytes.size())));
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned b0 = static_cast<unsigned char>(bytes[i]);
        unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        line += put(b0 >> 2);
        line += put((b0 & 3) << 4 | b1 >> 4);
        line += put((b1 & 15) << 2 | b2 >> 6);
        line += put(b2 & 63);
    }
    return line + "\n";
}

// Data lines for the bytes, 45 to a line, then the zero-length line.
inline std::string UuBody(const std::string& bytes, bool backquote = true)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 45)
        text += UuLine(bytes.substr(i, 45), backquote);
    return text + UuLine("", backquote);
}

// begin line, body, "end" and, with withSize, the size line.
inline std::string UuSection(const std::string& name, const std::string& bytes, bool withSize = true)
{
    std::string text = "begin 644 " + name + "\n" + UuBody(bytes) + "end\n";
    if (withSize)
        text += "size " + std::to_string(bytes.size()) + "\n";
    return text;
}

// The xxencoded alphabet's characters, value 0 first.
inline const std::string XxChars = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// One data line for up to 63 bytes in the alphabet of 64 characters whose
// character for value v is chars[v], line feed ended.
inline std::string AlphabetLine(const std::string& bytes, const std::string& chars)
{
    std::string line(1, chars[bytes.size()]);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned b0 = static_cast<unsigned char>(bytes[i]);
        unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        line += chars[b0 >> 2];
        line += chars[(b0 & 3) << 4 | b1 >> 4];
        line += chars[(b1 & 15) << 2 | b2 >> 6];
        line += chars[b2 & 63];
    }
    return line + "\n";
}

// Data lines for the bytes in that alphabet, 45 to a line, then the
// zero-length line.
inline std::string AlphabetBody(const std::string& bytes, const std::string& chars)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 45)
        text += AlphabetLine(bytes.substr(i, 45), chars);
    return text + AlphabetLine("", chars);
}

// The table block that gives the alphabet: "table", then its characters in
// two lines of 32.
inline std::string TableBlock(const std::string& chars)
{
    return "table\n" + chars.substr(0, 32) + "\n" + chars.substr(32, 32) + "\n";
}

// An alphabet of no encoder's: the codes 0x7E down to 0x3F.
inline std::string OddTable()
{
    std::string chars;
    for (int c = 0x7E; c >= 0x3F; --c)
        chars += static_cast<char>(c);
    return chars;
}

// A table of 64 characters, a space among them, with the given one as the
// full line's length character.
inline std::string TableWithFull(char full)
{
    std::string chars = "+0123456789 abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    chars.erase(chars.find(full), 1);
    return chars.insert(45, 1, full);
}

// The rotating 16-bit sum of the bytes.
inline unsigned BsdSum(const std::string& bytes)
{
    unsigned sum = 0;
    for (unsigned char b : bytes) {
        sum = (sum >> 1) + ((sum & 1) << 15);
        sum = (sum + b) & 0xFFFF;
    }
    return sum;
}

// The bytes in base64, lineLength characters to a line.
inline std::string Base64(const std::string& bytes, size_t lineLength = 76, const char* lineEnd = "\n")
{
    const std::string text = Base64Text(bytes);
    std::string lines;
    for (size_t i = 0; i < text.size(); i += lineLength)
        lines += text.substr(i, lineLength) + lineEnd;
    return lines;
}

// The CRC-32 as the log writes it.
inline std::string CrcOf(const std::string& bytes)
{
    char text[9];
    snprintf(text, sizeof text, "%08x", Crc32(0, bytes.data(), bytes.size()));
    return text;
}

// The names in a folder.
inline std::set<std::string> Listing(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A decode with the compiled-in switches and no output folder, run in a host
// that keeps what it logs, reports and asks, and answers from its script.
class DecodeTest : public ::testing::Test {
protected:
    TempDir dir;
    RECORDINGHOST host;

    // Writes the input file and returns its path.
    std::string Input(const std::string& text, const std::string& name = "in.uue")
    {
        WriteWholeFile(dir / name, text);
        return dir / name;
    }
    // A folder under the test folder, made here, with its trailing '/'.
    std::string Folder(const std::string& name)
    {
        std::filesystem::create_directories(dir / name);
        return dir / name + "/";
    }
    // The line that says a partial file was kept, and why.
    static std::string Incomplete(const std::string& path, const std::string& reason)
    {
        return "ERROR: " + path + " is incomplete: " + reason;
    }
    // The log of a whole decode: the lines of each section between the
    // input's heading and its count.
    static std::vector<std::string> Processing(const std::string& path,
                                               const std::vector<std::string>& sections, int count)
    {
        std::vector<std::string> lines{" ", "Processing input file: " + path};
        lines.insert(lines.end(), sections.begin(), sections.end());
        lines.push_back("Processed " + std::to_string(count) + (count == 1 ? " output file." : " output files."));
        return lines;
    }
};
