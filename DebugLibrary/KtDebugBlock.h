#pragma once
// Activity blocks and the test runner of the log.
//
// A block logs "Started <name>" when made and "Finished <name>  (<seconds> ...)."
// when it leaves the block stack, counting the error messages logged while it
// is the innermost block. Blocks nest on one stack of at most 500 levels.

#include "DebugLibrary/KtDebug.h"

#include <functional>
#include <stdexcept>
#include <string>

class KtDebugBlockObjectData {
public:
    KtDebugBlockObjectData(const std::string& blockName, const std::string& fileName, int line,
                           const std::string& timestamp, const std::string& functionName1,
                           const std::string& functionName2, const std::string& functionName3, bool push);
    ~KtDebugBlockObjectData();
    KtDebugBlockObjectData(const KtDebugBlockObjectData&) = delete;
    KtDebugBlockObjectData& operator=(const KtDebugBlockObjectData&) = delete;

    void Start();
    void Finish();
    bool Push();
    bool Pop();
    void ReportBlockError(const std::string& text);
    // Adds a finished child's results to this block.
    void MergeChildResults(int childOwnErrors, int childTotalErrors, int childFailedChildren);

    const std::string& BlockName() const { return blockName_; }
    bool IsPushed() const { return pushed_; }
    bool IsStarted() const { return started_; }
    KtDebugBlockObjectData* Parent() const { return parent_; }
    int FailedChildren() const { return failedChildren_; }
    int OwnErrors() const { return ownErrors_; }
    int TotalErrors() const { return totalErrors_; }
    int Children() const { return children_; }
    // An error message was logged while this block was the innermost one.
    void CountError() {
        ++ownErrors_;
        ++totalErrors_;
    }

    // Taken off the stack without being destroyed (out of order, or by the
    // library's teardown): its destruction must not reach the stack or a
    // parent that may be gone by then.
    enum class Detached { No, OutOfOrder, Teardown };
    void Detach(Detached how);

private:
    void Log(KtMessageKind kind, int level, const std::string& text);

    double startSeconds_ = 0;
    std::string fileName_;
    std::string functionName_;
    std::string timestamp_;
    std::string blockName_;
    int line_ = 0;
    bool pushed_ = false;
    bool started_ = false;
    KtDebugBlockObjectData* parent_ = nullptr;
    int failedChildren_ = 0;
    int ownErrors_ = 0;
    int totalErrors_ = 0;
    int children_ = 0;
    bool refused_ = false;
    Detached detached_ = Detached::No;
};

// A failed check inside a test.
class KtdTestException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class KtDebugRegisteredTestObj {
public:
    using TestFunction = std::function<void(KtDebugRegisteredTestObj&)>;

    KtDebugRegisteredTestObj(std::string name, std::string description, std::string keywords,
                             std::string functionName, std::string fileName, int line, TestFunction function);

    std::string name;
    std::string description;
    std::string keywords;
    std::string functionName;
    std::string fileName;
    std::string timestamp;
    int line = 0;
    TestFunction function;
};
