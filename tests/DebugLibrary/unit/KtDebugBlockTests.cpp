// Activity blocks and the test runner.

#include "DebugLibrary/KtDebugBlock.h"
#include "DebugLibrary/KtDebugOutput.h"
#include "KtDebugFixture.h"

#include <algorithm>
#include <memory>

namespace {

// Every test here starts with a text log in log.txt without timestamps, so the expected lines have
// the plain "Kind: text" form.
class KtDebugBlockTest : public KtDebugFixture {
protected:
    void SetUp() override {
        KtDebugFixture::SetUp();
        log = AddFileOutput("text", "notimestamp", "log.txt");
    }
    // The block registers as the current block when it is made and logs its finish when destroyed.
    // Its name appears in the Started and Finished lines.
    std::unique_ptr<KtDebugBlockObjectData> MakeBlock(const std::string& name) {
        return std::make_unique<KtDebugBlockObjectData>(name, "main.cpp", 1, "stamp", "F", "", "", true);
    }
    // Logs at level 50 through a throwaway record, which counts as an error of whichever block is
    // current.
    static void LogError(const std::string& text) {
        KtDebug record("main.cpp", 2, "stamp", "", "", "", KtMessageKind::Error);
        KtDebug::PrintText(record, KtMessageKind::Error, "", "", 50, text);
    }
    std::vector<std::string> LogLines() { return Lines(testsupport::ReadFile(log)); }
    // Registers a test whose function name is "Test_" plus name and whose description is "test "
    // plus name; both show up in the listing output.
    void AddTest(const std::string& name, const std::string& keywords,
                 KtDebugRegisteredTestObj::TestFunction function) {
        KtDebug::RegisterTest(std::make_unique<KtDebugRegisteredTestObj>(
            name, "test " + name, keywords, "Test_" + name, "tests.cpp", 7, function));
    }

    std::filesystem::path log;
};

TEST_F(KtDebugBlockTest, BlockLogsStartAndFinishWithElapsedSeconds) {
    {
        auto block = MakeBlock("Load");
        EXPECT_EQ(KtDebug::BlockDepth(), 1);
        // The fixture's fake clock moves by 0.25 while the block is open, and the finish line
        // reports that as elapsed seconds.
        seconds += 0.25;
    }
    EXPECT_EQ(KtDebug::BlockDepth(), 0);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"BlockStart: Started Load", "BlockEnd: Finished Load  (0.25 sec)."}));
}

TEST_F(KtDebugBlockTest, ErrorsFailTheirBlockAndCountAsAFailedChildOfTheEnclosingOne) {
    {
        auto outer = MakeBlock("Outer");
        {
            auto inner = MakeBlock("Inner");
            LogError("bad");
        }
        auto clean = MakeBlock("Clean");
    }
    // Inner's own error marks it BlockEndErr. Outer has no error of its own but counts Inner's,
    // and "1/2" reflects one failed child out of two.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "BlockStart: Started Outer",
                              "BlockStart: Started Inner",
                              "Error: bad",
                              "BlockEndErr: Finished Inner  (0.00 sec , 1 err).",
                              "BlockStart: Started Clean",
                              "BlockEnd: Finished Clean  (0.00 sec).",
                              "BlockEndErr: Finished Outer  (0.00 sec , 1 err , 1/2).",
                          }));
}

TEST_F(KtDebugBlockTest, RecordsCarryTheDepthOfTheBlockTheyWereMadeIn) {
    auto xml = AddFileOutput("xml", "", "log.xml");
    {
        auto block = MakeBlock("B");
        LogError("inside");
    }
    // Removing the outputs writes the XML footer, so the last line read is the closing tag.
    std::vector<std::string> lines = Lines(FinishAndRead(xml));
    // Started at depth 0 (logged before the push), the error and the finish at 1 and 0.
    EXPECT_EQ(lines[4], "<block>");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   <text>inside</text>"), lines.end());
    EXPECT_EQ(lines.back(), "</block>");
}

// The cap is 500 nested blocks. The 501st is refused, so the depth and the current block stay as
// they were, yet destroying it still logs a finish line.
TEST_F(KtDebugBlockTest, The501stNestedBlockIsRefusedAndLeavesNoTrace) {
    std::vector<std::unique_ptr<KtDebugBlockObjectData>> blocks;
    for (int i = 1; i <= 500; ++i)
        blocks.push_back(MakeBlock("b" + std::to_string(i)));
    EXPECT_EQ(KtDebug::BlockDepth(), 500);
    {
        auto refused = MakeBlock("b501");
        EXPECT_EQ(KtDebug::BlockDepth(), 500);
        EXPECT_EQ(KtDebug::CurrentBlock(), blocks.back().get());
    }
    // Blocks are popped innermost first, the reverse of their creation order.
    while (!blocks.empty())
        blocks.pop_back();
    EXPECT_EQ(KtDebug::BlockDepth(), 0);
    std::string text = testsupport::ReadFile(log);
    EXPECT_NE(text.find("BlockError: Too many nested Activity/Debug Blocks, ie failure to match pops+pushes "
                        "(block=b501)\n"),
              std::string::npos);
    // Destroying the refused block produces no "not found" report.
    EXPECT_EQ(text.find("not found"), std::string::npos);
    EXPECT_NE(text.find("Finished b501"), std::string::npos);
    // The refusal is an error of the block that was innermost then.
    EXPECT_NE(text.find("Finished b500  (0.00 sec , 1 err)."), std::string::npos);
}

// Destroying Outer while Inner is still open logs a mismatch error, which counts against Inner,
// then finishes both blocks. Inner's later destruction only reports that it is no longer on the
// stack.
TEST_F(KtDebugBlockTest, OuterBlockDestroyedFirstFinishesTheInnerOneAndDetachesIt) {
    auto outer = MakeBlock("Outer");
    auto inner = MakeBlock("Inner");
    LogError("bad");
    outer.reset();
    EXPECT_EQ(KtDebug::BlockDepth(), 0);
    EXPECT_EQ(KtDebug::CurrentBlock(), nullptr);
    inner.reset(); // its parent is gone: must touch nothing of it
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  "BlockStart: Started Outer",
                  "BlockStart: Started Inner",
                  "Error: bad",
                  "BlockError: Popping a nested Activity/Debug Block, which was not at top of stack "
                  "(block=Outer)",
                  // the report above counts in the block that was innermost
                  "BlockEndErr: Finished Inner  (0.00 sec , 2 err).",
                  "BlockEndErr: Finished Outer  (0.00 sec , 2 err , 1/1).",
                  "BlockError: Tried to pop a nested Activity/Debug Block which was not found "
                  "(block=Inner)",
              }));
}

// ResetLog finishes the open blocks and writes their lines before the outputs go, dropping the
// depth to zero. Destroying the blocks afterwards logs nothing and creates no outputs.
TEST_F(KtDebugBlockTest, TeardownFinishesOpenBlocksAndTheirLaterDestructionIsHarmless) {
    auto outer = MakeBlock("Outer");
    auto inner = MakeBlock("Inner");
    ResetLog();
    EXPECT_EQ(KtDebug::BlockDepth(), 0);
    inner.reset();
    outer.reset();
    EXPECT_EQ(KtDebug::BlockDepth(), 0);
    EXPECT_EQ(KtDebug::OutputCount(), 0); // nothing logged after the reset
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"BlockStart: Started Outer", "BlockStart: Started Inner",
                                                    "BlockEnd: Finished Inner  (0.00 sec).",
                                                    "BlockEnd: Finished Outer  (0.00 sec)."}));
}

// With nothing registered the run still reports zero tests and wraps itself in a block named after
// the selection text.
TEST_F(KtDebugBlockTest, RunningTestsWithNoneRegisteredReportsZero) {
    bool handled = false;
    EXPECT_TRUE(KtDebug::ParseOptionString("-dbt all", "", &handled));
    EXPECT_EQ(out, "Testing finished in 0.00 sec: all 0 tests passed without error.\n");
    EXPECT_TRUE(KtDebug::TestsHaveRun());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"BlockStart: Started running tests [all]",
                                                    "BlockEnd: Finished running tests [all]  (0.00 sec)."}));
}

// Seven tests run, and six of them throw or log an error. Each thrown type gets its own
// description, and a thrown int is still caught as an unknown type. Only "pass" advances the
// clock, so both it and the whole run take 1.50 sec.
TEST_F(KtDebugBlockTest, RunnerCatchesWhatTestsThrowAndTotalsTheErrors) {
    AddTest("pass", "core", [this](KtDebugRegisteredTestObj&) { seconds += 1.5; });
    AddTest("cstring", "core", [](KtDebugRegisteredTestObj&) { throw "boom"; });
    AddTest("logs", "net", [](KtDebugRegisteredTestObj&) { LogError("bad"); });
    AddTest("check", "core", [](KtDebugRegisteredTestObj&) { throw KtdTestException("1 != 2"); });
    AddTest("string", "core", [](KtDebugRegisteredTestObj&) { throw std::string("text"); });
    AddTest("std", "core", [](KtDebugRegisteredTestObj&) { throw std::runtime_error("what"); });
    AddTest("int", "core", [](KtDebugRegisteredTestObj&) { throw 3; });
    KtDebug::SetEnabled(false);
    // "*" selects all seven registered tests.
    KtDebug::RunTests("*");
    EXPECT_FALSE(KtDebug::IsEnabled()); // restored after each test
    EXPECT_EQ(out, "Testing finished in 1.50 sec: 6 of 7 tests with errors, 6 err total.\n");
    std::string text = testsupport::ReadFile(log);
    for (const char* line : {"Exception: exception thrown during test: C string [boom].",
                             "Exception: exception thrown during test: 1 != 2.",
                             "Exception: exception thrown during test: ktd_stdstringT [text].",
                             "Exception: exception thrown during test: std::exception [what].",
                             "Exception: exception thrown during test: unknown type.",
                             "BlockEnd: Finished test pass  (1.50 sec).",
                             "BlockEndErr: Finished running tests [*]  (1.50 sec , 6 err , 6/7)."})
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line;
}

TEST_F(KtDebugBlockTest, KeywordsSelectTestsBySubstring) {
    int runs = 0;
    AddTest("a", "net,core", [&](KtDebugRegisteredTestObj&) { ++runs; });
    AddTest("b", "core", [&](KtDebugRegisteredTestObj&) { ++runs; });
    // "net" appears only in a's keywords, so one test runs. Later, "core" runs both tests and
    // "Core" matches none, which brings the total to 3.
    KtDebug::RunTests("net");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(out, "Testing finished in 0.00 sec: all 1 tests passed without error.\n");
    EXPECT_TRUE(KtDebug::ParseOptionString("-dbt core -dbt Core", "", nullptr));
    EXPECT_EQ(runs, 3); // case counts
}

// Listing through the option begins with a blank line; calling ListTests directly, after adding a
// console text output, prints the same listing without that leading blank line.
TEST_F(KtDebugBlockTest, ListTestsPrintsEveryRegisteredTest) {
    AddTest("a", "net,core", nullptr);
    EXPECT_TRUE(KtDebug::ParseOptionString("-dbtl", "", nullptr));
    EXPECT_EQ(out, "\nlisting all tests\n+a [net,core] (Test_a , tests.cpp), test a\n");
    out.clear();
    KtDebug::CreateOutput("text", "", "", true, false);
    KtDebug::ListTests();
    EXPECT_EQ(out, "listing all tests\n+a [net,core] (Test_a , tests.cpp), test a\n");
}

} // namespace

namespace {

using KtDebugTeardownTest = KtDebugBlockTest;

// The death-test child adds an HTML output, leaves a block open and exits. The parent then checks
// that exit finished the block and wrote the footer, the last 17 characters being the closing
// table and body tags.
TEST_F(KtDebugTeardownTest, ProcessExitFinishesOpenBlocksAndWritesFooters) {
    auto html = temp / "exit.html";
    EXPECT_EXIT(
        {
            KtDebug::CreateOutput("html", "", html.string(), false, false);
            new KtDebugBlockObjectData("Open", "main.cpp", 1, "stamp", "F", "", "", true); // never freed
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::string text = testsupport::ReadFile(html);
    EXPECT_NE(text.find(">Finished Open </TD>"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 17), "</TABLE>\n</BODY>\n");
    EXPECT_NE(testsupport::ReadFile(log).find("BlockEnd: Finished Open  (0.00 sec)."), std::string::npos);
}

} // namespace
