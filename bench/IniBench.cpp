// ini_bench: how long a settings storage of a million keys takes to fill, save,
// load and clear, and how deep nesting is handled. Prints one line per step.
//
//   ini_bench [keys] [sections]      (defaults: 1000000 keys in 1000 sections)

#include "storage/IniData.h"
#include "storage/Storage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

using namespace storage;

namespace {

double Seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void Report(const char* step, double seconds, const std::string& extra = {}) {
    std::printf("%-52s %8.3f s  peak %5ld MB%s%s\n", step, seconds, PeakMegabytes(),
                extra.empty() ? "" : "  ", extra.c_str());
    std::fflush(stdout);
}

std::string SectionName(int s) {
    return "Section" + std::to_string(s);
}
std::string KeyName(int k) {
    return "Key" + std::to_string(k);
}

// The text of every key once, sections and keys in a shuffled order; with
// headerPerKey every key line gets its own header (the worst order a file can have).
std::string ShuffledText(const std::vector<std::pair<int, int>>& pairs, bool headerPerKey) {
    std::string text;
    text.reserve(pairs.size() * (headerPerKey ? 40 : 24));
    int current = -1;
    for (auto [s, k] : pairs) {
        if (headerPerKey || s != current) {
            text += "[" + SectionName(s) + "]\r\n";
            current = s;
        }
        text += KeyName(k) + "=" + std::to_string(k) + "\r\n";
    }
    return text;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int sections = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const int perSection = (keys + sections - 1) / sections;
    std::printf("ini_bench: %d keys in %d sections\n", keys, sections);

    const auto folder = std::filesystem::temp_directory_path() / ("ini_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "bench.ini").string();

    std::mt19937 random(12);
    std::vector<std::pair<int, int>> pairs;
    pairs.reserve(static_cast<size_t>(keys));
    for (int i = 0; i < keys; ++i)
        pairs.emplace_back(i / perSection, i % perSection);

    TrsIniData ini;
    ini.SetMaxFileSize(TrsStreamData::kMaxFileSize); // a million keys take far more than a settings file
    ini.SetFileDir(TrsStreamFileDir::fdCustom);
    ini.SetOptions(0);
    ini.SetFileName(path);
    TrsStorage storage;
    storage.SetStorageData(&ini);

    // Writes in random order through the key paths, as a program would.
    std::shuffle(pairs.begin(), pairs.end(), random);
    Report("write every key by path, random order", Seconds([&] {
               for (auto [s, k] : pairs)
                   storage.WriteInteger("\\" + SectionName(s) + "\\" + KeyName(k), k);
           }));
    double took = Seconds([&] { storage.Save(); });
    Report("save", took, std::to_string(std::filesystem::file_size(path) >> 20) + " MB written");
    took = Seconds([&] { storage.Load(); });
    Report("load what was saved", took, std::to_string(storage.KeyItemCount()) + " keys");
    Report("clear all", Seconds([&] { storage.ClearAll(); }));

    // Sections in random order, keys in random order within each.
    std::sort(pairs.begin(), pairs.end());
    std::vector<int> order(static_cast<size_t>(sections));
    for (int s = 0; s < sections; ++s)
        order[static_cast<size_t>(s)] = s;
    std::shuffle(order.begin(), order.end(), random);
    std::vector<std::pair<int, int>> grouped;
    grouped.reserve(pairs.size());
    for (int s : order) {
        auto first = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(s, 0));
        auto last = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(s + 1, 0));
        size_t from = grouped.size();
        grouped.insert(grouped.end(), first, last);
        std::shuffle(grouped.begin() + static_cast<std::ptrdiff_t>(from), grouped.end(), random);
    }
    WriteText(path, ShuffledText(grouped, false));
    took = Seconds([&] { storage.Load(); });
    Report("load a file in random order", took, std::to_string(storage.KeyItemCount()) + " keys");
    Report("save it", Seconds([&] { storage.Save(); }));
    Report("clear (no root section)", Seconds([&] { storage.Clear(); }));

    std::shuffle(pairs.begin(), pairs.end(), random);
    WriteText(path, ShuffledText(pairs, true));
    took = Seconds([&] { storage.Load(); });
    Report("load a file with a header before every key", took,
           std::to_string(storage.KeyItemCount()) + " keys");
    Report("clear all", Seconds([&] { storage.ClearAll(); }));

    // Deep nesting: 100,000 levels made through the storage itself.
    const int depth = 100000;
    std::string deep = "\\top";
    for (int i = 1; i < depth; ++i)
        deep += "\\s";
    Report("make 100,000 nested sections", Seconds([&] {
               storage.SectionAdd(deep);
               storage.WriteInteger(deep + "\\k", 1);
           }));
    Report("rename the outermost of them", Seconds([&] { storage.SectionRename("\\top", "\\moved"); }));
    Report("delete them", Seconds([&] { storage.SectionDelete("\\moved"); }));
    storage.SectionAdd(deep);
    Report("clear them", Seconds([&] { storage.Clear(); }));

    // The deepest nesting a file may hold, a key at every level.
    std::string level;
    for (int i = 0; i < kMaxSectionDepth; ++i) {
        level += "\\d";
        storage.WriteInteger(level + "\\k", i);
    }
    took = Seconds([&] { storage.Save(); });
    Report("save 1,000 nested sections, a key in each", took,
           std::to_string(std::filesystem::file_size(path) >> 10) + " KB written");
    took = Seconds([&] { storage.Load(); });
    Report("load them", took, std::to_string(storage.KeyItemCount()) + " keys");

    std::filesystem::remove_all(folder);
    return 0;
}
