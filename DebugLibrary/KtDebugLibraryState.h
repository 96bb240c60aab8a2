#pragma once
// The process-wide state of the log library. Internal to DebugLibrary/.

#include "DebugLibrary/KtDebug.h"
#include "DebugLibrary/KtDebugBlock.h"
#include "DebugLibrary/KtDebugOutput.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct KtDebugLibraryState {
    KtDebugLibraryState();  // the reset: built-in styles registered, no outputs
    ~KtDebugLibraryState(); // finishes open blocks, ends outputs (footers), frees tests and styles

    int messageIndex = 0;
    long runId = 0;
    int filterLevel = -99999;
    bool errorsOnly = false;
    bool blockErrors = false;
    bool asserts = false;
    int exceptionLevel = 90;
    KtDebugBlockObjectData* currentBlock = nullptr;
    int blockDepth = 0;
    std::vector<std::unique_ptr<KtDebugRegisteredTestObj>> tests;
    KtDebugRegisteredTestObj* testBeingRun = nullptr;
    bool testsRun = false;
    std::vector<std::unique_ptr<KtDebugRegisteredOutputFormatter>> outputs;
    std::vector<std::unique_ptr<KtDebugRegisteredOutputFormatter>> styles;
    std::atomic<bool> enabled{true};
    std::string programName;
    std::string fallbackOptionText;
    std::string globalActivityText;
    // Set while a message without outputs makes the default ones, so that a
    // message logged by that set-up does not start it again.
    bool makingDefaultOutputs = false;
};

// Made on first use; every caller holds KtDebugMutex() while it changes it.
KtDebugLibraryState& KtDebugState();
// Never destroyed, so a static destructor can still log.
std::recursive_mutex& KtDebugMutex();

// The environment with the real machine behind every empty member.
std::time_t KtEnvNow();
std::tm KtEnvLocalTime(std::time_t time);
double KtEnvSecondsSinceStart();
std::string KtEnvProgramFile();
std::string KtEnvDocumentsFolder();
std::string KtEnvHomeFolder();
void KtEnvConsoleWrite(KtConsole console, std::string_view text);
