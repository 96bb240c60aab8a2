#pragma once
// The diagnostic log.
//
// The program sets the log up once at start-up:
//
//     KtDebug::SetupFromCommandLine("Tessaly", nullptr, nullptr, "", "", "-dbo text;debugout.txt", "");
//
// Every log site first tests the enabled flag, then streams its text into a
// builder made by the `debugout` expression; the message is written when the
// statement ends:
//
//     if (KtDebug::IsEnabled())
//         debugout() << "Setting ini file: " << path;
//
// The library keeps its state in process-wide data that is made on first use,
// so it works from static constructors on, and is torn down after the last
// static destructor of every file that includes this header. Its console texts
// go to standard error (help, option errors) or standard output (listings);
// nothing of it reaches the GUI. The message path is guarded by one mutex, so
// worker threads may log too.

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

inline constexpr const char* KtDebugVersion = "1.12.01";

enum class KtMessageKind : std::uint8_t {
    Message = 0,
    Warning = 1,
    Error = 2,
    Alarm = 3,
    Note = 4,
    Test = 5,
    Custom = 6,
    AssertPass = 7,
    AssertFail = 8,
    Exception = 9,
    TestPass = 10,
    TestFail = 11,
    BlockInfo = 12,
    BlockStart = 13,
    BlockEnd = 14,
    BlockEndErr = 15,
    BlockError = 16,
    InternalInfo = 17,
    InternalError = 18,
};

// The printed name of a kind; "Unknown" for a value outside the table.
const char* KtMessageKindName(KtMessageKind kind);

enum class KtConsole { Stdout, Stderr };

// What the log takes from the machine. An empty member means the real thing;
// tests inject fixed times and folders.
struct KtDebugEnvironment {
    std::function<std::time_t()> Now;              // seconds since 1970
    std::function<std::tm(std::time_t)> LocalTime; // broken-down local time
    std::function<double()> SecondsSinceStart;     // monotonic, from process start
    std::function<std::string()> ProgramFile;      // full path of the running program
    std::function<std::string()> DocumentsFolder;  // the user's documents folder
    std::function<void(KtConsole, std::string_view)> ConsoleWrite;
};

class KtDebugRegisteredOutputFormatter;
class KtDebugBlockObjectData;
class KtDebugRegisteredTestObj;

// One log message, and the entry points of the library.
class KtDebug {
public:
    // The function name is the first non-empty of the three names; the source
    // file name is split into folder and base name.
    KtDebug(const char* sourceFile, int line, const char* timestamp, const char* functionName1,
            const char* functionName2, const char* functionName3, KtMessageKind kind);

    void SetKind(KtMessageKind kind);

    KtMessageKind kind = KtMessageKind::Message;
    int blockDepth = 0;
    std::string fileBaseName;
    std::string fileFolder; // up to and including the last separator; empty when none
    std::string functionName;
    std::string timestamp;
    std::string kindName;
    std::string activityText;
    int level = 50;
    int line = 0;

    static bool IsErrorKind(KtMessageKind kind);
    static bool IsErrorOrBlockEndErrKind(KtMessageKind kind);

    // ---- the message path ----
    static void PrintMessage(KtDebug& record, KtMessageKind kind, const std::string& customText,
                             const std::string& blockText, int level, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    static void PrintText(KtDebug& record, KtMessageKind kind, const std::string& customText,
                          const std::string& blockText, int level, const std::string& text);
    static void PrintKindLevel(KtDebug& record, KtMessageKind kind, int level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    static void Print(KtDebug& record, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void FormatAndDispatch(KtDebug& record, va_list args, const char* format)
        __attribute__((format(printf, 3, 0)));
    static void DispatchToOutputs(KtDebug& record, const std::string& text);
    static bool IsFilteredOut(const KtDebug& record);

    // "12/10/26 - 05:13:18 - 2.3450": local date and 12-hour time, then the
    // seconds since the program started. The buffer is the calling thread's own
    // and is overwritten by its next call.
    static const char* TimeStampText();

    static bool IsEnabled();
    static void SetEnabled(bool enabled);
    static void SetFilterOptions(const std::string& value);

    // ---- outputs ----
    static void RemoveAllOutputs();
    static void EndAllOutputs();
    static KtDebugRegisteredOutputFormatter* CreateOutput(const std::string& styleName,
                                                          const std::string& options,
                                                          const std::string& fileName, bool toStdout,
                                                          bool toSysout);
    static void RegisterStyle(std::unique_ptr<KtDebugRegisteredOutputFormatter> style);
    static void AddOutput(std::unique_ptr<KtDebugRegisteredOutputFormatter> output);
    static bool AnyOutputToStdout();
    static int OutputCount();

    // ---- set-up from an option text or a command line ----
    static bool SetupFromCommandLine(const std::string& programName, int* argc, char** argv,
                                     const char* commandLine, const char* forcedOptions,
                                     const char* defaultOptions, const char* fallbackOptions);
    static bool ParseOptionString(const char* options, const char* word0, bool* handled);
    static bool ParseCommandLineArgs(int* argc, char** argv, bool* handled);
    static bool FindAndRemoveOption(int* argc, char** argv, const std::string& option, std::string& value,
                                    const std::string& defaultValue, bool takesValue, bool valueRequired);
    static bool ParseOutputOption(const std::string& value, std::string& style, std::string& options,
                                  std::string& fileName, bool& toStdout, bool& toSysout, bool& info);
    static bool SplitOptionToken(std::string& rest, std::string& token, char delimiter);
    static std::string ResolveOutputFilePath(const std::string& fileName);
    static bool UseProgramFolderForOutput(const std::string& folder);
    static void Announce(const std::string& reason, bool force, int argc, char** argv);
    static void ListStyles();
    static void PrintConsoleLine(const std::string& text);

    // ---- activity blocks and tests ----
    static void UnwindAllBlocks();
    static KtDebugBlockObjectData* CurrentBlock();
    static int BlockDepth();
    static void RunTests(const std::string& keyword);
    static void RunTestInternal(KtDebugRegisteredTestObj& test, bool catchExceptions);
    static bool TestMatchesKeyword(const KtDebugRegisteredTestObj& test, const std::string& keyword);
    static void ListTests();
    static void ReportTestException(KtDebugRegisteredTestObj& test, const std::string& text);
    static void ReportTestExceptionOfType(KtDebugRegisteredTestObj& test, const std::string& type,
                                          const std::string& text);
    static void RegisterTest(std::unique_ptr<KtDebugRegisteredTestObj> test);
    static bool TestsHaveRun();

    // ---- process-wide state ----
    static const std::string& ProgramName();
    static std::string FallbackOptionText();
    static int MessageIndex();
    static long RunId();
    static int FilterLevel();
    static bool ErrorsOnly();
    static bool BlockErrors();
    static bool AssertsEnabled();
    static int ExceptionLevel();
    static std::string GlobalActivityText();

    // Replaces the machine's clocks, folders and console (empty members: the
    // real ones).
    static void SetEnvironment(const KtDebugEnvironment& environment);
    static const KtDebugEnvironment& Environment();

    // Ends every output and block, frees tests and styles and starts afresh in
    // the given environment, as a new process would. For tests.
    static void ResetLibrary(const KtDebugEnvironment& environment = {});
};

// The builder behind `debugout`: a string stream whose text becomes one message
// when the builder is destroyed.
class KtDebugs : public std::ostringstream {
public:
    KtDebugs(const char* sourceFile, int line, const char* timestamp, const char* functionName1,
             const char* functionName2, const char* functionName3, KtMessageKind kind);
    ~KtDebugs() override;
    KtDebugs(const KtDebugs&) = delete;
    KtDebugs& operator=(const KtDebugs&) = delete;

    std::ostream& operator()();

private:
    KtDebug record_;
    KtMessageKind kind_;
    std::string customText_;
    std::string blockText_;
    int level_ = 50;
    bool begun_ = false;
};

// "Class::Method" (or the routine's name) out of the compiler's full function
// signature: no return type, no parameters.
std::string KtDebugQualifiedFunctionName(const char* prettyFunction);

#define debugout                                                                                             \
    KtDebugs(__FILE__, __LINE__, KtDebug::TimeStampText(), "",                                               \
             KtDebugQualifiedFunctionName(__PRETTY_FUNCTION__).c_str(), "", KtMessageKind::Message)

// Keeps the library alive while any file that includes this header has static
// objects that may log: the state goes when the last insurer goes.
class KtDebugSingletonInsurer {
public:
    KtDebugSingletonInsurer();
    ~KtDebugSingletonInsurer();
    KtDebugSingletonInsurer(const KtDebugSingletonInsurer&) = delete;
    KtDebugSingletonInsurer& operator=(const KtDebugSingletonInsurer&) = delete;
};

namespace {
// One per translation unit, constructed before that unit's own static objects.
[[maybe_unused]] KtDebugSingletonInsurer ktDebugSingletonInsurer_;
} // namespace
