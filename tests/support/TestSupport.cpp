#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TOwnFolders::TOwnFolders() {
    const std::filesystem::path home = dir_ / "home", runtime = dir_ / "runtime", temporary = dir_ / "tmp";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(temporary);
    // Qt wants the runtime folder to be the user's own and closed to others.
    if (mkdir(runtime.c_str(), 0700) != 0)
        throw std::runtime_error("cannot create " + runtime.string());
    // A test run on a real display still reaches it.
    if (const char* old = std::getenv("HOME"); old && !std::getenv("XAUTHORITY")) {
        const std::string authority = std::string(old) + "/.Xauthority";
        if (access(authority.c_str(), R_OK) == 0)
            setenv("XAUTHORITY", authority.c_str(), 1);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("TMPDIR", temporary.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_DOCUMENTS_DIR", "XDG_PICTURES_DIR", "TESSALY_PDF_DIR"})
        unsetenv(name);
    for (const char* name : {"LPDEST", "PRINTER"})
        setenv(name, NoDefaultPrinter, 1);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path TestDataDir() {
    if (const char* dir = std::getenv("TESSALY_TEST_DATA"))
        return dir;
    return TESSALY_TEST_DATA_DIR;
}

namespace {

// Turns a skip into a failure when the test ends. OnTestEnd reaches this
// listener before the result printer (end events go in reverse order), so the
// test is reported as failed, and the program's exit code says so.
class TSkipFails : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override {
        const testing::TestResult* result = test.result();
        if (!result->Skipped())
            return;
        std::string why;
        for (int i = 0; i < result->total_part_count(); ++i)
            if (result->GetTestPartResult(i).skipped())
                why = result->GetTestPartResult(i).message();
        ADD_FAILURE() << "skipped under CI=true, where nothing may skip: " << why;
    }
};

} // namespace

void FailSkipsUnderCi() {
    const char* ci = std::getenv("CI");
    if (ci && std::strcmp(ci, "true") == 0)
        testing::UnitTest::GetInstance()->listeners().Append(new TSkipFails);
}

} // namespace testsupport
