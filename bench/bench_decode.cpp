// The decoder without waiting for the disk: a 16 MiB file's encoded text, held
// in the page cache, decoded into a file in the temporary folder (the bytes
// per second are those of the decoded file), and the scanner alone reading a
// split posting.
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/apphost.h"
#include "jobs/inputfile.h"
#include "settings/settings.h"
#include "jobs/input.h"

namespace {

constexpr size_t DecodedSize = 16 * 1024 * 1024;

char Value(unsigned v) { return static_cast<char>(v == 0 ? '`' : 0x20 + v); }

// Encoded text as the encoder writes it, CR LF line ends, with a size line.
std::string EncodedText(size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(gen() & 0xFF);
    std::string text = "begin 600 bench.bin\r\n";
    for (size_t i = 0; i < size; i += 45) {
        size_t n = std::min<size_t>(45, size - i);
        text += Value(static_cast<unsigned>(n));
        for (size_t k = 0; k < n; k += 3) {
            unsigned b0 = static_cast<unsigned char>(data[i + k]);
            unsigned b1 = k + 1 < n ? static_cast<unsigned char>(data[i + k + 1]) : 0;
            unsigned b2 = k + 2 < n ? static_cast<unsigned char>(data[i + k + 2]) : 0;
            text += Value(b0 >> 2);
            text += Value((b0 & 3) << 4 | b1 >> 4);
            text += Value((b1 & 15) << 2 | b2 >> 6);
            text += Value(b2 & 63);
        }
        text += "\r\n";
    }
    return text + "`\r\nend\r\nsize " + std::to_string(size) + "\r\n";
}

std::string WriteBenchFile(const std::string& name, const std::string& text)
{
    std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void DecodeIntoPageCache(benchmark::State& state)
{
    static const std::string path = WriteBenchFile("zolt-bench-decode.uue", EncodedText(DecodedSize, 1));
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zolt-bench-out";
    std::filesystem::create_directories(folder);
    Settings.OutDir = folder.string() + "/";
    Settings.CheckFileSize = 1;
    Settings.TestCheckSum = 1;
    Settings.LaunchDecoded = 0;
    for (auto _ : state) {
        // A fresh file each round, so that no save question comes.
        state.PauseTiming();
        std::filesystem::remove(folder / "bench.bin");
        state.ResumeTiming();
        DecodeInputFile(Settings, path.c_str(), JobHost());
    }
    std::filesystem::remove_all(folder);
    Settings.OutDir.clear();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(DecodedSize));
}
BENCHMARK(DecodeIntoPageCache)->Unit(benchmark::kMillisecond);

void ScanSplitPosting(benchmark::State& state)
{
    // Three parts with headers between them: every line passes the state table.
    std::string body = EncodedText(DecodedSize / 4, 2);
    size_t third = body.size() / 3;
    size_t cut1 = body.find("\r\nM", third) + 2, cut2 = body.find("\r\nM", 2 * third) + 2;
    const std::string between = "\r\n-- \r\nsignature\r\n\r\nPath: news!not-for-mail\r\nSubject: bench (2/3)\r\n\r\n";
    static const std::string path = WriteBenchFile(
        "zolt-bench-scan.txt", body.substr(0, cut1) + between + body.substr(cut1, cut2 - cut1) + between +
                                   body.substr(cut2));
    int64_t bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    char line[ScanLineSize];
    for (auto _ : state) {
        INPUTSTREAM* input = OpenInputStream(path.c_str(), JobHost());
        int64_t lines = 0;
        while (InputScanner(input).Next(line, ScanLineSize) != ScanResult::NoLine)
            ++lines;
        CloseInputStream(input);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(ScanSplitPosting)->Unit(benchmark::kMillisecond);

}  // namespace
