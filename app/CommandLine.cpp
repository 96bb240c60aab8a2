/*
 * Turns the program's raw arguments into a list of commands. SetProgramArguments stores the
 * arguments once in a function-local static, and ProgramArguments copies them out.
 * ParseCommandLine matches each lower-cased argument against the fixed option table and takes the
 * following argument as the value where the table names one. RunsUnattended and
 * ProgramArgumentsRunUnattended look for a print or exit command in that result, and the last two
 * helpers read a "-count" text.
 */
#include "app/CommandLine.h"

#include "Utils/KtUtils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>

namespace app {

namespace {

struct TOption {
    const char* Name;
    TCommandKind Kind;
    const char* Value; // what must follow the option, nullptr when nothing
};

// Names are compared with the lower-cased argument, so a name holding an upper-case letter could
// never match.
constexpr std::array<TOption, 7> Options{{
    {"-project", TCommandKind::Project, "a project file"},
    {"-movie", TCommandKind::Movie, "a value"},
    {"-preview", TCommandKind::Preview, nullptr},
    {"-count", TCommandKind::Count, "a number"},
    {"-print", TCommandKind::Print, nullptr},
    {"-exit", TCommandKind::Exit, nullptr},
    {"-hide", TCommandKind::Hide, nullptr},
}};

// Stays an empty optional until SetProgramArguments runs, which is how ProgramArguments tells
// "never set" apart from "set with no arguments".
std::optional<std::vector<std::string>>& RawArguments() {
    static std::optional<std::vector<std::string>> arguments;
    return arguments;
}

} // namespace

void SetProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program name, and stops early when argv is null or at the first null
    // entry.
    for (int i = 1; i < argc && argv && argv[i]; ++i)
        arguments.emplace_back(argv[i]);
    RawArguments() = std::move(arguments);
}

bool ProgramArguments(std::vector<std::string>& arguments) {
    if (!RawArguments())
        return false;
    arguments = *RawArguments();
    return true;
}

std::vector<TCommand> ParseCommandLine(const std::vector<std::string>& arguments,
                                       std::vector<std::string>* warnings) {
    std::vector<TCommand> commands;
    auto warn = [warnings](std::string text) {
        if (warnings)
            warnings->push_back(std::move(text));
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string word = KT_ToLowerCase(arguments[i]);
        const auto option =
            std::find_if(Options.begin(), Options.end(), [&](const TOption& o) { return word == o.Name; });
        if (option == Options.end()) {
            warn("the argument \"" + arguments[i] + "\" is not an option and was not used.");
            continue;
        }
        TCommand command{option->Kind, "", false};
        if (option->Value) {
            if (i + 1 < arguments.size()) {
                // The ++i consumes the next argument whatever it is, so "-project -print" takes
                // "-print" as the project file and yields no Print command.
                command.Value = arguments[++i];
            } else {
                // The command is still pushed, flagged, so the caller sees the option was named.
                command.MissingValue = true;
                warn("\"" + arguments[i] + "\" needs " + option->Value + " after it; it was not used.");
            }
        }
        commands.push_back(std::move(command));
    }
    return commands;
}

bool RunsUnattended(const std::vector<TCommand>& commands) {
    return std::any_of(commands.begin(), commands.end(), [](const TCommand& command) {
        return command.Kind == TCommandKind::Print || command.Kind == TCommandKind::Exit;
    });
}

bool ProgramArgumentsRunUnattended() {
    std::vector<std::string> arguments;
    return ProgramArguments(arguments) && RunsUnattended(ParseCommandLine(arguments));
}

int CopiesFromCountArgument(const std::string& text) {
    // Any reading of zero or below becomes one copy.
    return std::max(1, static_cast<int>(KT_StringToInt(text)));
}

bool IsWholeNumber(const std::string& text, long& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // One leading '+' is skipped because from_chars accepts a '-' sign but not '+'; a lone "+" is
    // then empty and gives false.
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return false;
    const auto [end, error] = std::from_chars(first, last, value);
    // Both conditions are needed: "12abc" parses 12 but stops before the end, and an out-of-range
    // number sets an error.
    return error == std::errc() && end == last;
}

} // namespace app
