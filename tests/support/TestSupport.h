#pragma once
// Small helpers shared by the test programs.

#include <filesystem>
#include <string>
#include <time.h>

namespace testsupport {

// The processor time this process has used, in seconds. A bound on work that
// could run away is a bound on this: unlike the time on the wall, it does not
// grow while other programs keep the machine busy.
inline double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// How long a test waits for a helper tool or service (pdftoppm, lpstat, the
// print server, a program it runs) before it gives it up as hung: as long as
// CTest lets the longest test run (tests/CMakeLists.txt). It guards against a
// hang, it measures nothing: on a busy machine CTest's own limit is the one
// that ends a slow test, never a tool's.
inline constexpr int ToolGuardMs = TESSALY_LONGEST_TEST_SECONDS * 1000;

// A name no print queue can have (CUPS allows no spaces in one): the print
// server's default destination for everything a test starts, given as
// LPDEST and PRINTER, which come before the person's and the machine's own
// choice. CUPS then has no default at all, so nothing a test prints without
// naming a queue reaches a printer, whatever the machine's default is.
inline const char* const NoDefaultPrinter = "no default printer in tests";

// text, count times over.
inline std::string Repeated(const std::string& text, std::size_t count) {
    std::string all;
    all.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        all += text;
    return all;
}

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Folders of the test program's own: HOME, the XDG base folders (taken from
// HOME), the runtime folder and TMPDIR point into a temporary folder, which
// goes with everything in it when the object goes. Whatever a test
// starts (the window, the updater's redirect file, a print to the documents
// folder) then never writes into the home folder of whoever runs the tests.
// The default printer is pinned to NoDefaultPrinter: a print to the default
// printer goes to "Print to PDF", never to a printer of the machine.
// Made by the test programs' main() before anything reads the environment.
class TOwnFolders {
public:
    TOwnFolders();

private:
    TempDir dir_;
};

// Whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Writes bytes to a file, creating its folder; throws on failure.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The folder of committed test data (tests/data).
std::filesystem::path TestDataDir();

// Under CI=true a test that skips fails instead: CI installs every tool and
// service the tests use, so a skip there means something is broken. Called by
// the test programs' main() before the tests run.
void FailSkipsUnderCi();

} // namespace testsupport
