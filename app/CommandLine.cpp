#include "app/CommandLine.h"

#include "Utils/KtUtils.h"

#include <algorithm>
#include <array>
#include <utility>

namespace app {

namespace {

struct TOption {
    const char* Name;
    TCommandKind Kind;
    bool TakesValue;
};

constexpr std::array<TOption, 7> Options{{
    {"-project", TCommandKind::Project, true},
    {"-movie", TCommandKind::Movie, true},
    {"-preview", TCommandKind::Preview, false},
    {"-count", TCommandKind::Count, true},
    {"-print", TCommandKind::Print, false},
    {"-exit", TCommandKind::Exit, false},
    {"-hide", TCommandKind::Hide, false},
}};

} // namespace

std::vector<TCommand> ParseCommandLine(const std::vector<std::string>& arguments) {
    std::vector<TCommand> commands;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string word = KT_ToLowerCase(arguments[i]);
        const auto option =
            std::find_if(Options.begin(), Options.end(), [&](const TOption& o) { return word == o.Name; });
        if (option == Options.end())
            continue;
        TCommand command{option->Kind, "", false};
        if (option->TakesValue) {
            if (i + 1 < arguments.size())
                command.Value = arguments[++i];
            else
                command.MissingValue = true;
        }
        commands.push_back(std::move(command));
    }
    return commands;
}

int CopiesFromCountArgument(const std::string& text) {
    return std::max(1, static_cast<int>(KT_StringToInt(text)));
}

} // namespace app
