// What a command line names that the program will not do: every argument that
// is no option, and every option whose value is missing, in order.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Warnings(const std::vector<std::string>& arguments) {
    std::vector<std::string> warnings;
    app::ParseCommandLine(arguments, &warnings);
    return warnings;
}

} // namespace

TEST(CommandLineWarnings, NameWhatWasNotUsed) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{"-project", "p.ini", "-count", "2", "-PRINT", "-exit", "-hide", "-preview", "-movie", "m"}, {}},
        // A value is used whatever it looks like.
        {{"-project", "-prnt"}, {}},
        {{"-project", "p.ini", "-prnt", "-exit"},
         {"the argument \"-prnt\" is not an option and was not used."}},
        {{"-print", "-exit", "-Project"}, {"\"-Project\" needs a project file after it; it was not used."}},
        {{"-count"}, {"\"-count\" needs a number after it; it was not used."}},
        {{"-movie"}, {"\"-movie\" needs a value after it; it was not used."}},
        // Near misses, an empty argument and a stray value, in the order given.
        {{"--print", "", "/exit", "-count", "3", "4", "-project"},
         {"the argument \"--print\" is not an option and was not used.",
          "the argument \"\" is not an option and was not used.",
          "the argument \"/exit\" is not an option and was not used.",
          "the argument \"4\" is not an option and was not used.",
          "\"-project\" needs a project file after it; it was not used."}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments)
            line += " [" + a + "]";
        EXPECT_EQ(Warnings(c.arguments), c.expected) << line;
    }
}
