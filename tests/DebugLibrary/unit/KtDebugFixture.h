#pragma once
// A log with fixed clocks, its own folders and a captured console, made fresh
// for every test and torn down after it.

#include "DebugLibrary/KtDebug.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

class KtDebugFixture : public ::testing::Test {
protected:
    // Sat 12 Dec 2026 17:13:18, taken as local time.
    static constexpr std::time_t FixedNow = 1797095598;

    void SetUp() override {
        programFolder = temp.Path() / "bin";
        documentsFolder = temp.Path() / "Documents";
        std::filesystem::create_directories(programFolder);
        std::filesystem::create_directories(documentsFolder);
        ResetLog();
    }

    // A fresh log in the test's environment.
    void ResetLog() { KtDebug::ResetLibrary(TestEnvironment()); }

    void TearDown() override { KtDebug::ResetLibrary(); }

    KtDebugEnvironment TestEnvironment() {
        KtDebugEnvironment env;
        env.Now = [] { return FixedNow; };
        env.LocalTime = [](std::time_t time) {
            std::tm result{};
            gmtime_r(&time, &result);
            return result;
        };
        env.SecondsSinceStart = [this] { return seconds; };
        env.ProgramFile = [this] { return (programFolder / "Tessaly").string(); };
        env.DocumentsFolder = [this] { return documentsFolder.string(); };
        env.ConsoleWrite = [this](KtConsole console, std::string_view text) {
            (console == KtConsole::Stdout ? out : err).append(text);
        };
        return env;
    }

    // One output of the style writing to a file of the temporary folder; the
    // file's text after the log is torn down (footers written).
    std::filesystem::path AddFileOutput(const std::string& style, const std::string& options = "",
                                        const std::string& name = "out.txt") {
        std::filesystem::path path = temp / name;
        EXPECT_NE(KtDebug::CreateOutput(style, options, path.string(), false, false), nullptr);
        return path;
    }

    std::string FinishAndRead(const std::filesystem::path& path) {
        KtDebug::RemoveAllOutputs();
        return testsupport::ReadFile(path);
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    testsupport::TempDir temp;
    std::filesystem::path programFolder;
    std::filesystem::path documentsFolder;
    double seconds = 2.345;
    std::string out; // what the log wrote to standard output
    std::string err; // ... and to standard error
};
