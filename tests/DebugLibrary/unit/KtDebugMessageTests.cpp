// Message records, the builder, the filter and the way to the outputs.

#include "DebugLibrary/KtDebugBlock.h"
#include "DebugLibrary/KtDebugOutput.h"
#include "KtDebugFixture.h"

#include <thread>

namespace {

// Most tests here send one message to the captured standard output and compare the exact text.
class KtDebugMessageTest : public KtDebugFixture {
protected:
    // Plain "Kind: text" lines on standard output.
    void UseConsoleOutput() { KtDebug::CreateOutput("text", "notimestamp", "", true, false); }
    static void Log(KtMessageKind kind, const std::string& text, int level = 50) {
        KtDebug record("main.cpp", 1, "stamp", "", "", "", kind);
        KtDebug::PrintText(record, kind, "", "", level, text);
    }
};

// A debugout site inside a class method, so the logged function name can be checked as
// "CountingSite::Run".
struct CountingSite {
    void Run() {
        if (KtDebug::IsEnabled())
            debugout() << "count " << 42;
    }
};

// The folder is everything up to and including the last "/" or "\\", and the base name is the
// rest. A separator at position 0 is not split off, as "\\file.cpp" shows, and a trailing
// separator leaves an empty base name.
TEST_F(KtDebugMessageTest, SourceFileNameSplitsAtItsLastSeparator) {
    struct Case {
        const char* file;
        const char* folder;
        const char* base;
    };
    for (const Case& c :
         {Case{"C:\\dir\\file.cpp", "C:\\dir\\", "file.cpp"}, Case{"\\file.cpp", "", "\\file.cpp"},
          Case{"file.cpp", "", "file.cpp"}, Case{"/src/app/Main.cpp", "/src/app/", "Main.cpp"},
          Case{"", "", ""}, Case{"dir/", "dir/", ""}}) {
        KtDebug record(c.file, 1, "", "", "", "", KtMessageKind::Message);
        EXPECT_EQ(record.fileFolder, c.folder) << c.file;
        EXPECT_EQ(record.fileBaseName, c.base) << c.file;
    }
}

// Of the three names, the first non-empty one from the left wins; when all are null the result is
// empty.
TEST_F(KtDebugMessageTest, RecordTakesTheFirstNonEmptyFunctionName) {
    EXPECT_EQ(KtDebug("f", 1, "", "", "B", "C", KtMessageKind::Message).functionName, "B");
    EXPECT_EQ(KtDebug("f", 1, "", "A", "B", "C", KtMessageKind::Message).functionName, "A");
    EXPECT_EQ(KtDebug("f", 1, "", "", "", "C", KtMessageKind::Message).functionName, "C");
    EXPECT_EQ(KtDebug("f", 1, "", nullptr, nullptr, nullptr, KtMessageKind::Message).functionName, "");
}

// Kinds 0 to 18 have names. Error, Exception, TestFail, BlockError and InternalError are the error
// kinds, and BlockEndErr joins them only for IsErrorOrBlockEndErrKind. Values past the table, such
// as 19 and 255, are named "Unknown".
TEST_F(KtDebugMessageTest, KindNamesAndErrorKinds) {
    const char* names[] = {"Message",     "Warning",    "Error",        "Alarm",        "Note",
                           "Test",        "Custom",     "AssertPass",   "AssertFail",   "Exception",
                           "TestPass",    "TestFail",   "BlockInfo",    "BlockStart",   "BlockEnd",
                           "BlockEndErr", "BlockError", "InternalInfo", "InternalError"};
    for (int value = 0; value < 19; ++value) {
        auto kind = static_cast<KtMessageKind>(value);
        EXPECT_STREQ(KtMessageKindName(kind), names[value]);
        bool error = value == 2 || value == 9 || value == 11 || value == 16 || value == 18;
        EXPECT_EQ(KtDebug::IsErrorKind(kind), error) << value;
        EXPECT_EQ(KtDebug::IsErrorOrBlockEndErrKind(kind), error || value == 15) << value;
    }
    EXPECT_STREQ(KtMessageKindName(static_cast<KtMessageKind>(19)), "Unknown");
    EXPECT_STREQ(KtMessageKindName(static_cast<KtMessageKind>(255)), "Unknown");
}

// Custom text replaces the name of a Custom kind outright, while other kinds print as "Kind.text".
TEST_F(KtDebugMessageTest, CustomTextRenamesCustomKindsAndExtendsOthers) {
    UseConsoleOutput();
    KtDebug record("main.cpp", 1, "stamp", "", "", "", KtMessageKind::Message);
    KtDebug::PrintText(record, KtMessageKind::Warning, "Net", "", 50, "a");
    KtDebug::PrintText(record, KtMessageKind::Custom, "Net", "", 50, "b");
    EXPECT_EQ(out, "Warning.Net: a\nNet: b\n");
}

// FinishAndRead removes the outputs before reading, so the csv line is complete. It quotes the
// kind, level 50, this file's base name and the qualified function name.
TEST_F(KtDebugMessageTest, DebugoutNamesClassAndMethodAndWritesWhenTheStatementEnds) {
    auto path = AddFileOutput("csv");
    CountingSite().Run();
    std::string line = FinishAndRead(path);
    EXPECT_NE(line.find("\"Message\" , 50 , \"KtDebugMessageTests.cpp\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"CountingSite::Run\" , \"count 42\""), std::string::npos) << line;
}

// The name is cut out of the pretty signature: the return type and the parameter list go, while
// template arguments containing commas and "operator()" stay. A constructor, which has no return
// type, keeps both of its parts.
TEST_F(KtDebugMessageTest, QualifiedFunctionNameDropsReturnTypeAndParameters) {
    struct Case {
        const char* pretty;
        const char* name;
    };
    for (const Case& c :
         {Case{"void TXCM_MainForm::FormCreate(TObject*)", "TXCM_MainForm::FormCreate"},
          Case{"bool KT_FileExists(std::string)", "KT_FileExists"}, Case{"int main()", "main"},
          Case{"std::map<int, std::basic_string<char> > ns::A<int, char>::Get() const",
               "ns::A<int, char>::Get"},
          Case{"void A::operator()(int)", "A::operator()"}, Case{"A::A()", "A::A"}, Case{"", ""}}) {
        EXPECT_EQ(KtDebugQualifiedFunctionName(c.pretty), c.name);
    }
}

// Streaming into a builder without calling it first logs an invocation error under the builder's
// own kind, and the streamed text is lost.
TEST_F(KtDebugMessageTest, BuilderWithoutCallOperatorLogsTheInvocationError) {
    UseConsoleOutput();
    KtDebugs("main.cpp", 3, "stamp", "", "F", "", KtMessageKind::Warning) << "lost text";
    EXPECT_EQ(out,
              "Warning: ***** KTDEBUG INVOCATION ERROR ***** -> you cannot use 'debugout << someinfo' , you "
              "need to call debugout() << 'someinfo'\n");
}

// With logging off, the guarded site builds nothing, so no message number is used up.
TEST_F(KtDebugMessageTest, DisabledSitesBuildNothing) {
    UseConsoleOutput();
    KtDebug::SetEnabled(false);
    CountingSite().Run();
    EXPECT_EQ(out, "");
    EXPECT_EQ(KtDebug::MessageIndex(), 0);
}

// Each case starts from a fresh log. "e" passes only error kinds, adding "b" lets BlockEndErr
// through too, and InternalError counts as an error. An empty flag set passes everything, and "b"
// alone still passes a plain message. Only a message that passes takes a message number.
TEST_F(KtDebugMessageTest, FilterFlagsAndTheMessageIndex) {
    struct Case {
        const char* flags;
        KtMessageKind kind;
        bool passes;
    };
    std::vector<Case> cases = {
        {"", KtMessageKind::Warning, true},       {"e", KtMessageKind::Warning, false},
        {"e", KtMessageKind::Error, true},        {"e", KtMessageKind::BlockEndErr, false},
        {"eb", KtMessageKind::BlockEndErr, true}, {"eb", KtMessageKind::BlockEnd, false},
        {"b", KtMessageKind::Message, true},      {"eb", KtMessageKind::InternalError, true},
    };
    for (const Case& c : cases) {
        ResetLog();
        out.clear();
        UseConsoleOutput();
        KtDebug::SetFilterOptions(c.flags);
        Log(c.kind, "x");
        EXPECT_EQ(!out.empty(), c.passes) << c.flags << " " << KtMessageKindName(c.kind);
        EXPECT_EQ(KtDebug::MessageIndex(), c.passes ? 1 : 0);
    }
}

// Level -100000 falls below the filter level, so nothing is written. The error still counts
// against the open block, but the later warning does not.
TEST_F(KtDebugMessageTest, MessagesBelowTheFilterLevelAreDroppedButErrorsStillCountInTheirBlock) {
    UseConsoleOutput();
    KtDebugBlockObjectData block("Load", "main.cpp", 1, "stamp", "F", "", "", true);
    out.clear();
    Log(KtMessageKind::Error, "dropped", -100000);
    EXPECT_EQ(out, "");
    EXPECT_EQ(block.OwnErrors(), 1);
    EXPECT_EQ(block.TotalErrors(), 1);
    Log(KtMessageKind::Warning, "not an error");
    EXPECT_EQ(block.OwnErrors(), 1);
}

// Without any output set up, the first message creates two defaults: a prefixed text line on
// standard output and a tagged line on standard error. That line's run id and time stamp come from
// the fixed clock.
TEST_F(KtDebugMessageTest, FirstMessageWithoutOutputsMakesTheDefaultOutputs) {
    KtDebugs("main.cpp", 3, "stamp", "", "F", "", KtMessageKind::Message)() << "hello";
    EXPECT_EQ(KtDebug::OutputCount(), 2);
    EXPECT_EQ(out, "stamp -> Message: hello\n");
    EXPECT_EQ(err,
              "|*RunId*| 1797095598 |*TimeStamp*| 1797095598 |*Index*| 1 |*Type*| Message |*Level*| 50 "
              "|*File*| main.cpp |*FilePath*|  |*FileDate*| stamp |*Line*| 3 |*Func*| F |*Message*| hello\n");
}

// Right after setup no output exists; the fallback text is applied when the first message needs
// outputs, and no default line reaches standard error.
TEST_F(KtDebugMessageTest, FallbackOptionTextIsTriedFirst) {
    KtDebug::SetupFromCommandLine("Tessaly", nullptr, nullptr, "", "", "", "-dbo text:notimestamp;stdout");
    EXPECT_EQ(KtDebug::OutputCount(), 0);
    Log(KtMessageKind::Message, "hello");
    EXPECT_EQ(KtDebug::OutputCount(), 1);
    EXPECT_EQ(out, "Message: hello\n");
    EXPECT_EQ(err, "");
}

TEST_F(KtDebugMessageTest, FallbackTextThatLogsDoesNotRecurse) {
    // "-dbv" logs while the fallback is being parsed, before any output exists.
    KtDebug::SetupFromCommandLine("Tessaly", nullptr, nullptr, "", "", "", "-dbv");
    // The fallback's own logging during parsing ends with the two fixed default outputs instead of
    // looping back into the fallback.
    Log(KtMessageKind::Message, "hello");
    EXPECT_EQ(KtDebug::OutputCount(), 2); // the fixed defaults
    EXPECT_NE(out.find("Message: hello\n"), std::string::npos);

    KtDebug::SetupFromCommandLine("Tessaly", nullptr, nullptr, "", "", "",
                                  "-dbh -dbo text:notimestamp;stdout");
    out.clear();
    // After the second setup, the plain line form shows that the new fallback's output writes the
    // message.
    Log(KtMessageKind::Message, "again");
    EXPECT_EQ(out, "Message: again\n");
}

// Hours 0, 12 and 13 print as 12, 12 and 01. Seconds since start print with four decimals, so
// 1.23456 becomes 1.2346.
TEST_F(KtDebugMessageTest, TimeStampUsesATwelveHourClockAndTheMonotonicSeconds) {
    struct Case {
        int hour;
        double seconds;
        const char* expected;
    };
    for (const Case& c :
         {Case{0, 0.0, "12/12/26 - 12:13:18 - 0.0000"}, Case{12, 1.23456, "12/12/26 - 12:13:18 - 1.2346"},
          Case{13, 3600.5, "12/12/26 - 01:13:18 - 3600.5000"}}) {
        KtDebugEnvironment env = KtDebug::Environment();
        env.LocalTime = [&](std::time_t time) {
            std::tm result{};
            gmtime_r(&time, &result);
            result.tm_hour = c.hour;
            return result;
        };
        KtDebug::SetEnvironment(env);
        seconds = c.seconds;
        EXPECT_STREQ(KtDebug::TimeStampText(), c.expected);
    }
}

TEST_F(KtDebugMessageTest, RealClockCountsFromProcessStartAndRuns) {
    // An empty environment uses the real clocks; the time stamp's last field is the seconds since
    // the process started.
    KtDebug::SetEnvironment({});
    std::string first = KtDebug::TimeStampText();
    double start = std::stod(first.substr(first.rfind(' ') + 1));
    EXPECT_GE(start, 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::string second = KtDebug::TimeStampText();
    EXPECT_GT(std::stod(second.substr(second.rfind(' ') + 1)), start); // wall time, not CPU time
}

// Four threads write 200 messages each. Every line must begin with "thread ", which shows that no
// two messages were interleaved, and the message index counts all 800.
TEST_F(KtDebugMessageTest, WorkerThreadsLogWholeLines) {
    auto path = AddFileOutput("text", "noprefix,notimestamp");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                if (KtDebug::IsEnabled())
                    debugout() << "thread " << t << " line " << i;
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<std::string> lines = Lines(FinishAndRead(path));
    ASSERT_EQ(lines.size(), 800u);
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
    EXPECT_EQ(KtDebug::MessageIndex(), 800);
}

} // namespace
