// The six output styles: golden lines of one fixed message, file names and sinks.

#include "DebugLibrary/KtDebugOutput.h"
#include "DebugLibrary/KtDebugText.h"
#include "KtDebugFixture.h"

#include <fstream>
#include <memory>

namespace {

// Fixture helper that sends one message through every current output, so each golden line comes
// from the same record.
class KtDebugStyleTest : public KtDebugFixture {
protected:
    // The record every golden line is made from.
    void LogFixedMessage(KtMessageKind kind = KtMessageKind::Message,
                         const std::string& text = "Setting ini file: /home/u/Tessaly.ini") {
        // Uses a fixed path, line and function with the library's current timestamp text. The
        // styles split "/src/app/Main.cpp" into the name "Main.cpp" and the folder "/src/app/".
        KtDebugs("/src/app/Main.cpp", 12, KtDebug::TimeStampText(), "", "TXCM_MainForm::FormCreate", "",
                 kind)()
            << text;
    }
};

// The html style's opening, written when its file opens and ending with the column-header row. The
// banner row carries the program name registered by set-up.
const char* const HtmlHeader =
    "<HTML>\n"
    "<TITLE>KtDebug Output</TITLE>\n"
    "<HEAD>\n"
    "<style type=\"text/css\" media=\"screen\"><!--\n"
    ".tc1 { border-width: 1px; border-style: dotted; }\n"
    ".c1 { border-width: 1px; border-style: dotted; text-align:left; }\n"
    ".cc { border-width: 1px; border-style: dotted; text-align:center; }\n"
    ".ccb { border-width: 1px; border-style: groove; text-align:center; }\n"
    ".ch { border-width: 1px; border-style: groove; text-align:center; color:#0066FF; "
    "font-weight: bold; }\n"
    ".chL { border-width: 1px; border-style: dotted; text-align:left; }\n"
    ".rt { border-style: dotted; background-color: #a5cef7; font-weight: bold; }\n"
    ".rbl { border-style: dotted; }\n"
    ".rn { border-style: dotted; background-color: #efefe7; }\n"
    ".rb { border-style: dotted; background-color: #E5E5E0;}\n"
    ".re { border-style: dotted; background-color: #efefe7; color:#FF0808;}\n"
    ".rw { border-style: dotted; background-color: #efefe7; color:#F832C6;}\n"
    ".reb { border-style: dotted; background-color: #E5E5E0; }\n"
    "--></style>\n"
    "</HEAD>\n"
    "<BODY>\n"
    "<TABLE border=\"0\" width=\"100%\" cellspacing=\"3\" cellpadding=\"0\" "
    "class=\"tc1\">\n"
    "<TR class=\"rt\"><TD colspan=\"6\" class=\"c1\">KtDebug - version 1.12.01 - Sat "
    "Dec 12 17:13:18 2026\n"
    " - Tessaly</TD></TR>\n"
    "<TR class=\"rt\"><TD class=\"c1\">Message</TD> <TD class=\"cc\">Result</TD> <TD "
    "class=\"c1\">Type</TD> <TD class=\"c1\">FileName</TD> <TD class=\"c1\">Line</TD> "
    "<TD class=\"c1\">Function</TD></TR>\n";

// Set-up registers "Tessaly", which the html and xml banners show; its output, in a missing
// folder, is then dropped. All outputs are removed before reading, so each file is complete,
// including html's closing tags.
TEST_F(KtDebugStyleTest, OneMessageThroughEveryStyleGivesTheGoldenLines) {
    KtDebug::SetupFromCommandLine("Tessaly", nullptr, nullptr, "", "", "-dbo text;/nonexistent/x", "");
    KtDebug::RemoveAllOutputs(); // keeps the program name, drops the output
    struct Case {
        const char* style;
        const char* options;
        std::string expected;
    };
    // The fixture's fixed clock makes this stamp identical in every style.
    const std::string stamp = "12/12/26 - 05:13:18 - 2.3450";
    const std::string text = "Setting ini file: /home/u/Tessaly.ini";
    // text prefixes stamp and kind; comp gives only the base name and line. csv and ktd carry the
    // same fields, with strings quoted in csv. html puts a separator row before the first message
    // row. Index 1 because this is the only message.
    std::vector<Case> cases = {
        {"text", "", stamp + " -> Message: " + text + "\n"},
        {"comp", "", "Main.cpp(12) : " + text + "\n"},
        {"csv", "",
         "1797095598 , 1797095598 , 1 , \"Message\" , 50 , \"Main.cpp\" , \"/src/app/\" , \"" + stamp +
             "\" , 12 , \"TXCM_MainForm::FormCreate\" , \"" + text + "\"\n"},
        {"ktd", "",
         "|*RunId*| 1797095598 |*TimeStamp*| 1797095598 |*Index*| 1 |*Type*| Message |*Level*| 50 |*File*| "
         "Main.cpp |*FilePath*| /src/app/ |*FileDate*| " +
             stamp + " |*Line*| 12 |*Func*| TXCM_MainForm::FormCreate |*Message*| " + text + "\n"},
        {"html", "",
         std::string(HtmlHeader) + "<TR class=\"rbl\"><TD colspan=\"6\" class=\"c2\">&nbsp;</TD></TR>\n" +
             "<TR class=\"rn\"><TD class=\"c1\">" + text +
             "</TD> <TD class=\"cc\">&nbsp;</TD> <TD class=\"c1\">Message</TD> <TD "
             "class=\"c1\">Main.cpp</TD> "
             "<TD class=\"c1\">12</TD> <TD class=\"c1\">TXCM_MainForm::FormCreate</TD></TR>\n"
             "</TABLE>\n</BODY>\n"},
        {"xml", "",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
         "<!-- KtDebug - version 1.12.01 - Sat Dec 12 17:13:18 2026\n - Tessaly -->\n\n"
         "<msg>\n <runid>1797095598</runid>\n <time>1797095598</time>\n <index>1</index>\n"
         " <type>Message</type>\n <level>50</level>\n <file>\"Main.cpp\"</file>\n"
         " <filepath>\"/src/app/\"</filepath>\n <timestamp>" +
             stamp +
             "</timestamp>\n <line>12</line>\n <function>TXCM_MainForm::FormCreate</function>\n <text>" +
             text + "</text>\n</msg>\n"},
    };
    // All six outputs exist before the single message, so each receives the same record.
    std::vector<std::filesystem::path> files;
    for (const Case& c : cases)
        files.push_back(AddFileOutput(c.style, c.options, std::string(c.style) + ".out"));
    LogFixedMessage();
    KtDebug::RemoveAllOutputs();
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(testsupport::ReadFile(files[i]), cases[i].expected) << cases[i].style;
}

// The same error in each compiler form: gcc "file:line:", bcc an "Error ktdebug" prefix, msvc no
// blank before the colon, generic with one. Every style but text then refuses the option "vc":
// CreateOutput returns null and registers nothing.
TEST_F(KtDebugStyleTest, CompilerFormsAndRefusedOptions) {
    struct Case {
        const char* options;
        const char* expected;
    };
    for (const Case& c : {Case{"gcc", "Main.cpp:12: hi\n"}, Case{"bcc", "Error ktdebug Main.cpp 12: hi\n"},
                          Case{"msvc", "Main.cpp(12): hi\n"}, Case{"generic", "Main.cpp(12) : hi\n"}}) {
        // FinishAndRead ends the output before reading, so each form gets a fresh file of its own.
        auto path = AddFileOutput("comp", c.options, std::string("comp-") + c.options + ".log");
        LogFixedMessage(KtMessageKind::Error, "hi");
        EXPECT_EQ(FinishAndRead(path), c.expected) << c.options;
    }
    for (const char* style : {"comp", "csv", "html", "ktd", "xml"})
        EXPECT_EQ(KtDebug::CreateOutput(style, "vc", "", true, false), nullptr) << style;
    EXPECT_EQ(KtDebug::OutputCount(), 0);
}

// Options form a comma list. noprefix drops "Warning: " but keeps the stamp's arrow; notimestamp
// drops the stamp and its arrow.
TEST_F(KtDebugStyleTest, TextOptionsDropTimestampAndPrefix) {
    struct Case {
        const char* options;
        const char* expected;
    };
    for (const Case& c :
         {Case{"noprefix,notimestamp", "hi\n"}, Case{"noprefix", "12/12/26 - 05:13:18 - 2.3450 -> hi\n"},
          Case{"notimestamp", "Warning: hi\n"}}) {
        auto path = AddFileOutput("text", c.options);
        LogFixedMessage(KtMessageKind::Warning, "hi");
        EXPECT_EQ(FinishAndRead(path), c.expected) << c.options;
    }
}

// For block ends, the html style moves the final parenthesised part into the Result cell and keeps
// the text before " (" as the message. For example, "Finished Load  (0.25 sec , 1 err)." gives
// "Finished Load " and "0.25 sec , 1 err". Error ends use classes reb, chL and ch; plain ends use
// rb, c1 and cc; an empty result shows as &nbsp;.
TEST_F(KtDebugStyleTest, HtmlSplitsBlockEndTextIntoMessageAndResultCells) {
    struct Case {
        KtMessageKind kind;
        std::string text;
        std::string row; // the message row after the optional separator
    };
    // Builds one expected message row; only the classes, both cells and the kind vary.
    auto row = [](const char* rowClass, const char* messageClass, const char* message,
                  const char* resultClass, const char* result, const char* kind) {
        return KtFormat("<TR class=\"%s\"><TD class=\"%s\">%s</TD> <TD class=\"%s\">%s</TD> <TD "
                        "class=\"c1\">%s</TD> <TD class=\"c1\">Main.cpp</TD> <TD class=\"c1\">12</TD> <TD "
                        "class=\"c1\">TXCM_MainForm::FormCreate</TD></TR>",
                        rowClass, messageClass, message, resultClass, result, kind);
    };
    const KtMessageKind end = KtMessageKind::BlockEnd;
    const KtMessageKind endErr = KtMessageKind::BlockEndErr;
    std::vector<Case> cases = {
        {endErr, "Finished Load  (0.25 sec , 1 err).",
         row("reb", "chL", "Finished Load ", "ch", "0.25 sec , 1 err", "BlockEndErr")},
        {end, "Finished Load  (0.25 sec).", row("rb", "c1", "Finished Load ", "cc", "0.25 sec", "BlockEnd")},
        // Texts too short or without a parenthesis: no index runs off the text.
        {end, "(", row("rb", "c1", "(", "cc", "&nbsp;", "BlockEnd")},
        {end, "x(", row("rb", "c1", "", "cc", "", "BlockEnd")},
        {end, "", row("rb", "c1", "", "cc", "&nbsp;", "BlockEnd")},
        {endErr, "Xerr", row("reb", "chL", "Xerr", "ch", "&nbsp;", "BlockEndErr")},
    };
    for (const Case& c : cases) {
        auto path = AddFileOutput("html");
        LogFixedMessage(c.kind, c.text);
        std::string html = FinishAndRead(path);
        // The row must be the last one before the table closes.
        EXPECT_NE(html.find(c.row + "\n</TABLE>"), std::string::npos) << c.text << "\n" << html;
    }
}

// A separator row goes before the first message row and after each block end, never between plain
// messages: four messages give two separators. The error row uses class "re".
TEST_F(KtDebugStyleTest, HtmlSeparatorRowsFollowBlockEnds) {
    auto path = AddFileOutput("html");
    LogFixedMessage(KtMessageKind::Message, "one");
    LogFixedMessage(KtMessageKind::Message, "two");
    LogFixedMessage(KtMessageKind::BlockEnd, "Finished B  (0.00 sec).");
    LogFixedMessage(KtMessageKind::Error, "three");
    std::string html = FinishAndRead(path);
    const std::string separator = "<TR class=\"rbl\"><TD colspan=\"6\" class=\"c2\">&nbsp;</TD></TR>\n";
    std::size_t count = 0;
    for (std::size_t at = html.find(separator); at != std::string::npos; at = html.find(separator, at + 1))
        ++count;
    EXPECT_EQ(count, 2u); // before the first row and after the block end
    EXPECT_NE(html.find(separator + "<TR class=\"re\"><TD class=\"c1\">three</TD>"), std::string::npos);
}

// Depth 2 indents the block's lines by four spaces, and the msg children by one more. A BlockStart
// opens a <block> element before its <msg>, and the file ends at </msg>.
TEST_F(KtDebugStyleTest, XmlIndentsByBlockDepthAndWrapsBlocks) {
    auto path = AddFileOutput("xml");
    KtDebug record("/src/a.cpp", 3, "stamp", "F", "", "", KtMessageKind::BlockStart);
    record.blockDepth = 2;
    KtDebug::PrintText(record, KtMessageKind::BlockStart, "", "", 50, "Started B");
    std::vector<std::string> lines = Lines(FinishAndRead(path));
    ASSERT_EQ(lines.size(), 4u + 14u); // declaration, banner of two lines, blank line
    std::vector<std::string> body(lines.begin() + 4, lines.end());
    EXPECT_EQ(body.front(), "    <block>");
    EXPECT_EQ(body[1], "    <msg>");
    EXPECT_EQ(body[2], "     <runid>1797095598</runid>");
    EXPECT_EQ(body.back(), "    </msg>");
    for (const std::string& line : body)
        EXPECT_EQ(line.compare(0, 4, "    "), 0) << line;
}

// The kind passed to PrintText overrides the record's Warning/Message and is joined to the
// category "Net" with a dot. The activity gets its own field. An empty file gives empty File and
// FilePath fields, and the empty function drops the Func field entirely.
TEST_F(KtDebugStyleTest, KtdJoinsActivityAndLeavesOutAnEmptyFunction) {
    auto path = AddFileOutput("ktd", "", "a.log");
    KtDebug record("", 7, "stamp", "", "", "", KtMessageKind::Message);
    KtDebug::PrintText(record, KtMessageKind::Warning, "Net", "Loading", 50, "text");
    EXPECT_EQ(FinishAndRead(path),
              "|*RunId*| 1797095598 |*TimeStamp*| 1797095598 |*Index*| 1 |*Type*| Warning.Net "
              "|*Level*| 50 |*Activity*| Loading |*File*|  |*FilePath*|  |*FileDate*| stamp "
              "|*Line*| 7 |*Message*| text\n");
}

// 6000 bytes go in. The text output keeps 4094 bytes, which is 2047 whole characters, and then
// appends its line feed. comp, with its prefix, also stays within 4095 bytes and ends on a
// character's second byte.
TEST_F(KtDebugStyleTest, LongMessagesAreCutOnCharacterBoundariesAndKeepTheirLineEnd) {
    // 'ä' is two bytes: a cut at an odd byte count would split one.
    std::string longText;
    while (longText.size() < 6000)
        longText += "\xC3\xA4";
    auto textPath = AddFileOutput("text", "noprefix,notimestamp", "t.txt");
    auto compPath = AddFileOutput("comp", "gcc", "c.log");
    LogFixedMessage(KtMessageKind::Message, longText);
    KtDebug::RemoveAllOutputs();
    std::string text = testsupport::ReadFile(textPath);
    EXPECT_EQ(text.size(), 4094u + 1); // 2047 whole characters and the line feed
    EXPECT_EQ(text.substr(4092), "\xC3\xA4\n");
    std::string comp = testsupport::ReadFile(compPath);
    EXPECT_LE(comp.size(), 4095u);
    EXPECT_EQ(comp.back(), '\n');
    EXPECT_EQ(static_cast<unsigned char>(comp[comp.size() - 2]), 0xA4);
}

// ---- file names ----

TEST_F(KtDebugStyleTest, FileNameGetsExtensionOnlyWhenItsBaseNameHasNoDot) {
    // Only the base name is checked for a dot. "debugout" inside ".local" still gets ".txt", while
    // "debugout.log" is kept as given.
    std::filesystem::create_directories(temp / ".local");
    struct Case {
        std::string given;
        std::string opened;
    };
    for (const Case& c :
         {Case{(temp / "debugout").string(), (temp / "debugout.txt").string()},
          Case{(temp / "debugout.log").string(), (temp / "debugout.log").string()},
          Case{(temp / ".local/debugout").string(), (temp / ".local/debugout.txt").string()}}) {
        auto* output = KtDebug::CreateOutput("text", "", c.given, false, false);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->FileName(), c.opened);
        EXPECT_TRUE(output->IsFileOpen());
        KtDebug::RemoveAllOutputs();
        // The file exists after removal because it was opened when the output was created.
        EXPECT_TRUE(std::filesystem::exists(c.opened)) << c.opened;
    }
}

// A trailing "-a" is removed from the name and switches to appending: the old lines stay, and a
// separator comment line precedes the new messages. The same name without "-a" empties the file.
TEST_F(KtDebugStyleTest, FileIsEmptiedAtStartUnlessNamedForAppending) {
    auto path = temp / "debugout.txt";
    testsupport::WriteFile(path, "old line\n");
    KtDebug::CreateOutput("text", "noprefix,notimestamp", path.string() + "-a", false, false);
    LogFixedMessage(KtMessageKind::Message, "appended");
    EXPECT_EQ(FinishAndRead(path),
              "old line\n"
              "<!-- ------------------------------------------------------------------------ "
              "-->\nappended\n");

    KtDebug::CreateOutput("text", "noprefix,notimestamp", path.string(), false, false);
    LogFixedMessage(KtMessageKind::Message, "fresh");
    EXPECT_EQ(FinishAndRead(path), "fresh\n");
}

// Options a style refuses end the output before the file it names is opened:
// an existing log keeps its lines and no new file appears.
TEST_F(KtDebugStyleTest, RefusedOptionsTouchNoFile) {
    auto kept = temp / "kept.log";
    testsupport::WriteFile(kept, "earlier run\n");
    for (const char* style : {"comp", "csv", "html", "ktd", "xml"}) {
        // Each style refuses "vc" for both an existing name and a new one.
        EXPECT_EQ(KtDebug::CreateOutput(style, "vc", kept.string(), false, false), nullptr) << style;
        EXPECT_EQ(KtDebug::CreateOutput(style, "vc", (temp / "new.log").string(), false, false), nullptr);
    }
    EXPECT_EQ(testsupport::ReadFile(kept), "earlier run\n");
    EXPECT_FALSE(std::filesystem::exists(temp / "new.log"));
}

// Two runs at once: the second never empties the log the first is writing; it
// writes a log of its own beside it and names it on standard error and in its
// first line. Once the first has ended, its file is free to be emptied again.
TEST_F(KtDebugStyleTest, ALogInUseIsLeftWholeAndALaterRunWritesBesideIt) {
    // first is heap-owned so reset() can end it while second and third keep running. Each later
    // run takes the next free number from 2 upward.
    const auto path = temp / "debugout.txt";
    const auto beside = [&](int n) { return (temp / ("debugout-" + std::to_string(n) + ".txt")).string(); };
    const auto note = [&](int n) {
        return "The log file \"" + path.string() +
               "\" is in use by another running instance; this run logs to \"" + beside(n) + "\".";
    };
    auto first = std::make_unique<KtDebugRegisteredOutputFormatter_PlainText>();
    ASSERT_TRUE(first->Configure("", path.string(), false, false));
    first->WriteString("first 1\n");
    KtDebugRegisteredOutputFormatter_PlainText second, third;
    ASSERT_TRUE(second.Configure("", path.string(), false, false));
    ASSERT_TRUE(third.Configure("", path.string(), false, false));
    first->WriteString("first 2\n");
    second.WriteString("second 1\n");
    third.WriteString("third 1\n");

    // The original file holds only first's lines, written before and after the others opened.
    EXPECT_EQ(testsupport::ReadFile(path), "first 1\nfirst 2\n");
    EXPECT_EQ(second.FileName(), beside(2));
    EXPECT_EQ(testsupport::ReadFile(beside(2)), note(2) + "\nsecond 1\n");
    EXPECT_EQ(third.FileName(), beside(3));
    EXPECT_EQ(testsupport::ReadFile(beside(3)), note(3) + "\nthird 1\n");
    EXPECT_EQ(err, note(2) + "\n" + note(3) + "\n");

    // Once first ends, a new output reclaims the original name and empties it.
    first.reset();
    KtDebugRegisteredOutputFormatter_PlainText next;
    ASSERT_TRUE(next.Configure("", path.string(), false, false));
    next.WriteString("next 1\n");
    EXPECT_EQ(next.FileName(), path.string());
    EXPECT_EQ(testsupport::ReadFile(path), "next 1\n");
}

TEST_F(KtDebugStyleTest, FileIsFlushedAfterEveryMessage) {
    auto path = AddFileOutput("text", "noprefix,notimestamp");
    LogFixedMessage(KtMessageKind::Message, "first");
    EXPECT_EQ(testsupport::ReadFile(path), "first\n"); // output still open
}

// Only the base name is expanded: "%d" in the folder "100%d pure" stays as written. In the base
// name, "%d" becomes the fixture's day, 12. "$##" becomes the first free two-digit number; 01 is
// taken, so the result is 02.
TEST_F(KtDebugStyleTest, TemplateGetsDateInBaseNameAndFirstFreeNumber) {
    std::filesystem::path folder = temp / "100%d pure";
    std::filesystem::create_directories(folder);
    testsupport::WriteFile(folder / "log-12-01.txt", "");
    std::string expanded =
        KtDebugRegisteredOutputFormatter::ExpandFileName((folder / "log-%d-$##.txt").string());
    EXPECT_EQ(expanded, (folder / "log-12-02.txt").string());
}

// n1 to n8 all exist, and the one-digit field yields "n8.txt" rather than a wider number.
TEST_F(KtDebugStyleTest, TemplateNumberingStopsAtTheLastNumberOfItsWidth) {
    for (int i = 1; i <= 8; ++i)
        testsupport::WriteFile(temp / ("n" + std::to_string(i) + ".txt"), "");
    EXPECT_EQ(KtDebugRegisteredOutputFormatter::ExpandFileName((temp / "n$#.txt").string()),
              (temp / "n8.txt").string());
}

// Eight 60-character folders make a path of more than 480 characters. The expanded name must keep
// it whole, with "%Y" replaced in the base name.
TEST_F(KtDebugStyleTest, LongPathsExpandWhole) {
    std::string folder = temp.Path().string();
    for (int i = 0; i < 8; ++i)
        folder += "/" + std::string(60, 'a' + i);
    std::filesystem::create_directories(folder);
    auto* output = KtDebug::CreateOutput("text", "", folder + "/log-%Y.txt", false, false);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->FileName(), folder + "/log-2026.txt");
    EXPECT_TRUE(output->IsFileOpen());
}

// The folder does not exist, so the file cannot open, yet CreateOutput still returns the output.
// With both sink flags true, the message reaches stdout and the debugger sink.
TEST_F(KtDebugStyleTest, UnopenableFileStillWritesToOtherSinks) {
    auto* output = KtDebug::CreateOutput("text", "noprefix,notimestamp",
                                         (temp / "no/such/dir/x.txt").string(), true, true);
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(output->IsFileOpen());
    LogFixedMessage(KtMessageKind::Message, "still here");
    EXPECT_EQ(out, "still here\n");
    EXPECT_EQ(err, "still here\n"); // the debugger output
}

} // namespace
