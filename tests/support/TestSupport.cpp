#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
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
