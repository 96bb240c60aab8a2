/*
 * Implements nested activity blocks and the registered-test runner on top of the shared log state.
 * A pushed block logs a start message and becomes the state's current block, with the previous one
 * as its parent. When destroyed, it pops itself, logs a finish message with elapsed time and error
 * counts, and adds its results to its parent. Errors logged while a block is current are counted
 * into it by the message path. RunTests wraps all matching tests in one outer block and each test
 * in its own, so the outer block's child and error counts become the test summary.
 */
#include "DebugLibrary/KtDebugBlock.h"

#include "DebugLibrary/KtDebugLibraryState.h"
#include "DebugLibrary/KtDebugText.h"

namespace {

// Push refuses to go deeper than this and reports a block error, so unmatched pushes cannot grow
// the chain without bound.
constexpr int MaxBlockDepth = 500;
// Used as the source file name of the test blocks' log records.
constexpr const char* TestingFileName = "ktdebug_unittesting";

} // namespace

// ---------------------------------------------------------------------------
// Blocks

KtDebugBlockObjectData::KtDebugBlockObjectData(const std::string& blockName, const std::string& fileName,
                                               int line, const std::string& timestamp,
                                               const std::string& functionName1,
                                               const std::string& functionName2,
                                               const std::string& functionName3, bool push)
    : startSeconds_(KtEnvSecondsSinceStart()), fileName_(fileName), timestamp_(timestamp), line_(line),
      pushed_(push) {
    for (const std::string* name : {&functionName1, &functionName2, &functionName3}) {
        if (!name->empty()) {
            functionName_ = *name;
            break;
        }
    }
    // An empty block name falls back to the chosen function name.
    blockName_ = blockName.empty() ? functionName_ : blockName;
    // Only pushed blocks log a start message and join the stack. Start runs before Push, so the
    // start record carries the parent's depth.
    if (pushed_) {
        Start();
        Push();
    }
}

KtDebugBlockObjectData::~KtDebugBlockObjectData() {
    std::lock_guard lock(KtDebugMutex());
    // Teardown means UnwindAllBlocks already finished it; OutOfOrder means an earlier out-of-order
    // pop already took it off and merged its results, so only the error is reported.
    switch (detached_) {
    case Detached::Teardown:
        return; // the library that knew it is gone
    case Detached::OutOfOrder:
        ReportBlockError("Tried to pop a nested Activity/Debug Block which was not found");
        return;
    case Detached::No:
        break;
    }
    // A refused push never joined the stack, so the block only writes its finish message and has
    // nothing to pop or merge.
    if (refused_) {
        if (started_)
            Finish();
        return;
    }
    // Popped before merging, so that children taken off out of order have
    // reached this block when it hands its results on.
    bool popped = pushed_ ? Pop() : true;
    // Pop leaves this block's parent_ set, so it is still usable here; merging only after a
    // successful pop keeps a block that was not found from adding its counts.
    if (popped && parent_)
        parent_->MergeChildResults(ownErrors_, totalErrors_, failedChildren_);
}

void KtDebugBlockObjectData::Log(KtMessageKind kind, int level, const std::string& text) {
    // Each record carries the block's own file, line and timestamp, not those of the place that
    // emits the message.
    KtDebug record(fileName_.c_str(), line_, timestamp_.c_str(), functionName_.c_str(), "", "", kind);
    KtDebug::PrintKindLevel(record, kind, level, "%s", text.c_str());
}

void KtDebugBlockObjectData::Start() {
    Log(KtMessageKind::BlockStart, 50, "Started " + blockName_);
    started_ = true;
}

bool KtDebugBlockObjectData::Push() {
    std::lock_guard lock(KtDebugMutex());
    KtDebugLibraryState& state = KtDebugState();
    // With 500 blocks already open, the 501st is refused and marked, so its destructor skips pop
    // and merge.
    if (state.blockDepth >= MaxBlockDepth) {
        ReportBlockError("Too many nested Activity/Debug Blocks, ie failure to match pops+pushes");
        refused_ = true;
        return false;
    }
    parent_ = state.currentBlock;
    state.currentBlock = this;
    ++state.blockDepth;
    return true;
}

bool KtDebugBlockObjectData::Pop() {
    std::lock_guard lock(KtDebugMutex());
    KtDebugLibraryState& state = KtDebugState();
    // Leaves the stack before logging the finish message, so that message is written at the
    // parent's depth.
    auto takeOff = [&](KtDebugBlockObjectData* block) {
        state.currentBlock = block->parent_;
        --state.blockDepth;
        if (block->started_)
            block->Finish();
    };
    if (state.currentBlock == this) {
        takeOff(this);
        return true;
    }
    // Walks parent links from the top to find whether this block is on the stack at all.
    KtDebugBlockObjectData* block = state.currentBlock;
    while (block && block != this)
        block = block->parent_;
    if (!block) {
        ReportBlockError("Tried to pop a nested Activity/Debug Block which was not found");
        return false;
    }
    ReportBlockError("Popping a nested Activity/Debug Block, which was not at top of stack");
    // With stack A, B, C and C on top, destroying B first takes C off, merges C's results into B
    // and detaches C as OutOfOrder, then takes B off normally; C's later destructor only reports
    // the error.
    while (state.currentBlock != this) {
        KtDebugBlockObjectData* top = state.currentBlock;
        takeOff(top);
        // Its results count in the block below now, while that one is alive.
        top->parent_->MergeChildResults(top->ownErrors_, top->totalErrors_, top->failedChildren_);
        top->Detach(Detached::OutOfOrder);
    }
    takeOff(this);
    return true;
}

void KtDebugBlockObjectData::Finish() {
    // Elapsed time uses the environment's clock, so a fixed SecondsSinceStart gives a fixed text.
    float elapsed = static_cast<float>(KtEnvSecondsSinceStart() - startSeconds_);
    std::string seconds = KtFixed(elapsed, 2);
    std::string timeText;
    // With 4 errors in total across 2 failed of 5 children, the text is the seconds followed by
    // "sec , 4 err , 2/5"; the child ratio appears only when there are both children and errors.
    if (children_ > 0 && totalErrors_ > 0)
        timeText = " (" + seconds + " sec , " + std::to_string(totalErrors_) + " err , " +
                   std::to_string(failedChildren_) + "/" + std::to_string(children_) + ")";
    else if (totalErrors_ > 0)
        timeText = " (" + seconds + " sec , " + std::to_string(totalErrors_) + " err)";
    else
        timeText = " (" + seconds + " sec)";
    // BlockEndErr is not an error kind, so this message is not counted again against the parent;
    // under errors-only it passes only when blockErrors is set.
    Log(totalErrors_ > 0 ? KtMessageKind::BlockEndErr : KtMessageKind::BlockEnd, 50,
        "Finished " + blockName_ + " " + timeText + ".");
    started_ = false;
}

void KtDebugBlockObjectData::ReportBlockError(const std::string& text) {
    // Level 0 with an error kind: it counts against the current block even if the level filter
    // then drops it.
    Log(KtMessageKind::BlockError, 0, text + " (block=" + blockName_ + ")");
}

void KtDebugBlockObjectData::MergeChildResults(int childOwnErrors, int childTotalErrors,
                                               int childFailedChildren) {
    // Total errors accumulate across all generations; a child counts as failed when it had its own
    // errors or failed children of its own.
    totalErrors_ += childTotalErrors;
    if (childOwnErrors > 0 || childFailedChildren != 0)
        ++failedChildren_;
    ++children_;
}

void KtDebugBlockObjectData::Detach(Detached how) {
    detached_ = how;
    // parent_ is cleared so a detached block no longer merges into or links to any block.
    parent_ = nullptr;
}

void KtDebug::UnwindAllBlocks() {
    std::lock_guard lock(KtDebugMutex());
    KtDebugLibraryState& state = KtDebugState();
    // Takes blocks off from the top down, finishing each one that started; detaching as Teardown
    // makes their destructors do nothing later.
    while (KtDebugBlockObjectData* block = state.currentBlock) {
        // Off the stack before its finish message, as in a normal pop.
        state.currentBlock = block->Parent();
        --state.blockDepth;
        if (block->IsStarted())
            block->Finish();
        block->Detach(KtDebugBlockObjectData::Detached::Teardown);
    }
    // Set to zero after the loop regardless of the count it reached.
    state.blockDepth = 0;
}

KtDebugBlockObjectData* KtDebug::CurrentBlock() {
    std::lock_guard lock(KtDebugMutex());
    return KtDebugState().currentBlock;
}

int KtDebug::BlockDepth() {
    std::lock_guard lock(KtDebugMutex());
    return KtDebugState().blockDepth;
}

// ---------------------------------------------------------------------------
// Tests

KtDebugRegisteredTestObj::KtDebugRegisteredTestObj(std::string name, std::string description,
                                                   std::string keywords, std::string functionName,
                                                   std::string fileName, int line, TestFunction function)
    : name(std::move(name)), description(std::move(description)), keywords(std::move(keywords)),
      functionName(std::move(functionName)), fileName(std::move(fileName)),
      timestamp(KtDebug::TimeStampText()), line(line), function(std::move(function)) {}

void KtDebug::RegisterTest(std::unique_ptr<KtDebugRegisteredTestObj> test) {
    std::lock_guard lock(KtDebugMutex());
    KtDebugState().tests.push_back(std::move(test));
}

bool KtDebug::TestsHaveRun() {
    std::lock_guard lock(KtDebugMutex());
    return KtDebugState().testsRun;
}

bool KtDebug::TestMatchesKeyword(const KtDebugRegisteredTestObj& test, const std::string& keyword) {
    // "all" and "*" match every test; otherwise any substring of the keywords text matches, so
    // "io" also matches "ratio".
    return keyword == "all" || keyword == "*" || test.keywords.find(keyword) != std::string::npos;
}

void KtDebug::RunTests(const std::string& keyword) {
    std::lock_guard lock(KtDebugMutex());
    KtDebugLibraryState& state = KtDebugState();
    double started = KtEnvSecondsSinceStart();
    int tests = 0;
    int failed = 0;
    int errors = 0;
    {
        // The children of this block are exactly the test blocks, one per test run, so its counts
        // become the summary.
        KtDebugBlockObjectData block("running tests [" + keyword + "]", TestingFileName, __LINE__,
                                     TimeStampText(), "KtDebug::RunTests", "", "", true);
        for (std::size_t i = 0; i < state.tests.size(); ++i) {
            KtDebugRegisteredTestObj& test = *state.tests[i];
            if (!TestMatchesKeyword(test, keyword))
                continue;
            // testBeingRun points at the current test while it runs and is cleared after the loop.
            state.testBeingRun = &test;
            RunTestInternal(test, true);
        }
        state.testBeingRun = nullptr;
        // Read while the outer block is alive; every test block has already been destroyed and
        // merged into it.
        tests = block.Children();
        failed = block.FailedChildren();
        errors = block.TotalErrors();
    }
    std::string elapsed = KtFixed(KtEnvSecondsSinceStart() - started, 2);
    // With 3 errors spread over 2 of 7 tests, the result reads "2 of 7 tests with errors, 3 err
    // total".
    std::string result = errors > 0
                             ? KtFormat("%d of %d tests with errors, %d err total", failed, tests, errors)
                             : KtFormat("all %d tests passed without error", tests);
    KtEnvConsoleWrite(KtConsole::Stdout, "Testing finished in " + elapsed + " sec: " + result + ".\n");
    // Marks that tests have run, as ListTests also does.
    state.testsRun = true;
}

void KtDebug::RunTestInternal(KtDebugRegisteredTestObj& test, bool catchExceptions) {
    bool wasEnabled = IsEnabled();
    // Logging is forced on during the test so its messages and error counts reach the block, then
    // restored to its earlier value.
    SetEnabled(true);
    {
        KtDebugBlockObjectData block(test.description, TestingFileName, __LINE__, TimeStampText(),
                                     "KtDebug::RunTestInternal", "", "", true);
        // Without catching, an exception leaves through the test block's destructor and propagates
        // to the caller.
        if (!catchExceptions) {
            if (test.function)
                test.function(test);
        } else {
            try {
                if (test.function)
                    test.function(test);
            } catch (const KtdTestException& e) {
                ReportTestException(test, e.what());
            } catch (const char* text) {
                ReportTestExceptionOfType(test, "C string", text ? text : "");
            } catch (char* text) {
                ReportTestExceptionOfType(test, "C string", text ? text : "");
            } catch (const std::string& text) {
                ReportTestExceptionOfType(test, "ktd_stdstringT", text);
            } catch (const std::exception& e) {
                ReportTestExceptionOfType(test, "std::exception", e.what());
            } catch (...) {
                ReportTestException(test, "unknown type");
            }
        }
    }
    SetEnabled(wasEnabled);
}

void KtDebug::ReportTestException(KtDebugRegisteredTestObj& test, const std::string& text) {
    KtDebug record(test.fileName.c_str(), test.line, test.timestamp.c_str(), test.functionName.c_str(), "",
                   "", KtMessageKind::Exception);
    // Exception is an error kind, so the message counts against the test's block even when the
    // exception level gets it filtered out.
    PrintKindLevel(record, KtMessageKind::Exception, ExceptionLevel(), "exception thrown during test: %s.",
                   text.c_str());
}

void KtDebug::ReportTestExceptionOfType(KtDebugRegisteredTestObj& test, const std::string& type,
                                        const std::string& text) {
    KtDebug record(test.fileName.c_str(), test.line, test.timestamp.c_str(), test.functionName.c_str(), "",
                   "", KtMessageKind::Exception);
    PrintKindLevel(record, KtMessageKind::Exception, ExceptionLevel(),
                   "exception thrown during test: %s [%s].", type.c_str(), text.c_str());
}

void KtDebug::ListTests() {
    std::lock_guard lock(KtDebugMutex());
    // Starts with a blank line only when no output goes to standard output.
    std::string text = AnyOutputToStdout() ? "" : "\n";
    text += "listing all tests\n";
    for (const auto& test : KtDebugState().tests)
        text += "+" + test->name + " [" + test->keywords + "]" + " (" + test->functionName + " , " +
                test->fileName + "), " + test->description + "\n";
    KtEnvConsoleWrite(KtConsole::Stdout, text);
    // Marks tests as run, so TestsHaveRun is true after a listing too.
    KtDebugState().testsRun = true;
}
