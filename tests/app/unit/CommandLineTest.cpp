// Which options the command line names, with their values.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

using app::TCommandKind;

namespace {

// The parse as one text: "project=a.ini count=2 print" ("!" marks a missing value).
std::string Parsed(const std::vector<std::string>& arguments) {
    static const char* const names[] = {"project", "movie", "preview", "count", "print", "exit", "hide"};
    std::string text;
    for (const app::TCommand& c : app::ParseCommandLine(arguments)) {
        if (!text.empty())
            text += ' ';
        text += names[static_cast<int>(c.Kind)];
        if (c.MissingValue)
            text += "!";
        else if (!c.Value.empty())
            text += "=" + c.Value;
    }
    return text;
}

} // namespace

TEST(CommandLine, OptionsInOrderWithTheirValues) {
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{"-project", "/tmp/My Cards.ini", "-count", "2", "-print", "-exit"},
         "project=/tmp/My Cards.ini count=2 print exit"},
        // Capitals work; the value keeps its case.
        {{"-PROJECT", "/tmp/A.INI", "-Count", "3", "-Print", "-EXIT", "-Hide", "-PREVIEW"},
         "project=/tmp/A.INI count=3 print exit hide preview"},
        // A slash, two dashes, a longer or shorter word: no option, and nothing consumed.
        {{"/project", "a.ini", "--project", "b.ini", "-projects", "-prin", "-print"}, "print"},
        {{"-movie", "clip.avi", "-preview"}, "movie=clip.avi preview"},
        // A value is taken whatever it looks like, also an option's name.
        {{"-project", "-print", "-exit"}, "project=-print exit"},
        {{"-count", "-3"}, "count=-3"},
        // Last arguments without their value.
        {{"-print", "-project"}, "print project!"},
        {{"-count"}, "count!"},
        {{"-movie"}, "movie!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parsed(c.arguments), c.expected) << c.arguments.size() << " arguments";
}

TEST(CommandLine, CopiesAreAtLeastOne) {
    const std::pair<const char*, int> cases[] = {
        {"2", 2}, {"0", 1},   {"-3", 1},  {"abc", 1},
        {"", 1},  {"50", 50}, {" 7x", 7}, {"99999999999", 2147483647}};
    for (const auto& [text, copies] : cases)
        EXPECT_EQ(app::CopiesFromCountArgument(text), copies) << '"' << text << '"';
}

TEST(CommandLine, ACommandLineThatPrintsOrEndsTheRunNeedsNobodyAtTheWindow) {
    struct Case {
        std::vector<std::string> arguments;
        bool unattended;
    };
    const Case cases[] = {
        {{}, false},
        {{"-project", "a.ini", "-preview", "-count", "2"}, false},
        {{"-project", "a.ini", "-PRINT"}, true},
        {{"-exit"}, true},
        // A project named "-print" is a value, not the option.
        {{"-project", "-print"}, false},
        {{"--print", "/exit"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::RunsUnattended(app::ParseCommandLine(c.arguments)), c.unattended)
            << testing::PrintToString(c.arguments);
}
