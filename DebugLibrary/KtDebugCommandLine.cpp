// Set-up of the log from an option text or a command line.

#include "DebugLibrary/KtDebug.h"

#include "DebugLibrary/KtDebugLibraryState.h"
#include "DebugLibrary/KtDebugText.h"
#include "platform/core/SystemFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ParseOptionString stops collecting once it holds this many words, counting the word 0 slot, so
// text after the 255th real word is dropped.
constexpr int MaxWords = 256; // the program name and 255 words

bool IsFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void StoreHandled(bool* out, bool handled) {
    if (out)
        *out = handled;
}

} // namespace

// ---------------------------------------------------------------------------
// Folders of the machine

std::string KtEnvProgramFile() {
    const auto& env = KtDebug::Environment();
    if (env.ProgramFile)
        return env.ProgramFile();
    std::vector<char> buffer(4096);
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminating null and cuts long paths silently, so a result that fills the
    // whole 4096-byte buffer is treated as cut and, like a failure, gives an empty text.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return "";
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string KtEnvHomeFolder() {
    return platform::HomeFolder();
}

std::string KtEnvDocumentsFolder() {
    const auto& env = KtDebug::Environment();
    if (env.DocumentsFolder)
        return env.DocumentsFolder();
    return platform::XdgUserFolder("DOCUMENTS", "/Documents");
}

// ---------------------------------------------------------------------------
// Set-up

bool KtDebug::SetupFromCommandLine(const std::string& programName, int* argc, char** argv,
                                   const char* commandLine, const char* forcedOptions,
                                   const char* defaultOptions, const char* fallbackOptions) {
    std::lock_guard lock(KtDebugMutex());
    // Every earlier output is dropped first, so a second set-up replaces the outputs instead of
    // adding to them.
    RemoveAllOutputs();
    KtDebugLibraryState& state = KtDebugState();
    if (fallbackOptions && *fallbackOptions)
        state.fallbackOptionText = fallbackOptions;
    state.programName = programName;
    // Forced options are parsed before the real command line and their handled flag is thrown
    // away, so they never stop the default options from applying.
    if (forcedOptions && *forcedOptions) {
        bool ignored = false;
        ParseOptionString(forcedOptions, "", &ignored);
    }
    bool handled = false;
    bool result = false;
    if (argc)
        result = ParseCommandLineArgs(argc, argv, &handled);
    else if (commandLine)
        result = ParseOptionString(commandLine, "", &handled);
    // Any option found on the command line ends set-up here with its result, so defaultOptions are
    // parsed only when the command line named none; '-dbt all' on the command line, for example,
    // skips the defaults.
    if (handled)
        return result;
    return ParseOptionString(defaultOptions, programName.c_str(), nullptr);
}

// Splits the text the way a simple shell would: spaces separate words outside quotes, a quote
// opens a word that runs to the next quote, and empty words are dropped. For example '-dbo
// "text;out.txt" -db' with an empty word0 gives the words '', '-dbo', 'text;out.txt' and '-db'. An
// unclosed quote runs to the end of the text.
bool KtDebug::ParseOptionString(const char* options, const char* word0, bool* handled) {
    if (!options || !*options)
        return false;
    std::vector<std::string> words;
    words.emplace_back(word0 ? word0 : "");
    std::string word;
    bool inQuotes = false;
    for (const char* p = options;; ++p) {
        char c = *p;
        if ((c == ' ' && !inQuotes) || (c == '"' && inQuotes) || c == '\0') {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
            inQuotes = false;
            if (c == '\0' || static_cast<int>(words.size()) >= MaxWords)
                break;
        } else if (c == '"') {
            inQuotes = true;
        } else if (!(inQuotes && c == ' ' && word.empty())) {
            word.push_back(c);
        }
    }
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    // The closing null pointer is needed because FindAndRemoveOption reads argv[argc] when it
    // shifts the remaining words down.
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    return ParseCommandLineArgs(&argc, argv.data(), handled);
}

// Finds the first word after argv[0] equal to option and removes it, and its value if it took one,
// by shifting the later pointers down. A missing next word, or one starting with '-', gives
// defaultValue; with valueRequired it gives false and leaves argv alone. For example
// {"p","-dbt","net","-db",null} with -dbt taking a value gives 'net', removes two entries and
// leaves {"p","-db",null} with argc 2.
bool KtDebug::FindAndRemoveOption(int* argc, char** argv, const std::string& option, std::string& value,
                                  const std::string& defaultValue, bool takesValue, bool valueRequired) {
    value.clear();
    int index = 1;
    while (index < *argc && option != argv[index])
        ++index;
    if (index >= *argc)
        return false;
    int removed = 1;
    if (index + 1 >= *argc || argv[index + 1][0] == '-') {
        if (valueRequired)
            return false;
        value = defaultValue;
    } else if (takesValue) {
        value = argv[index + 1];
        removed = 2;
    }
    for (int i = index; i + removed <= *argc; ++i)
        argv[i] = argv[i + removed]; // the terminating null pointer moves down too
    *argc -= removed;
    return true;
}

// Looks for each known option in a fixed order and removes every one it finds, so the caller's
// argc and argv end up holding only its own arguments. handledOut tells whether any option was
// found; the result is true when something was printed, listed or run, or an option was wrong.
// Since -db is checked before -dbd, a command line with both ends with logging disabled.
bool KtDebug::ParseCommandLineArgs(int* argc, char** argv, bool* handledOut) {
    std::lock_guard lock(KtDebugMutex());
    KtDebugLibraryState& state = KtDebugState();
    bool handled = false;
    bool result = false;
    std::string value;
    // value is shared: each call overwrites it, so the loops below copy it before the next found
    // call.
    auto found = [&](const char* option, bool takesValue, const std::string& defaultValue = "") {
        bool present = FindAndRemoveOption(argc, argv, option, value, defaultValue, takesValue, false);
        handled = handled || present;
        return present;
    };

    if (found("-dbv", false)) {
        Announce("info", true, *argc, argv);
        result = true;
    }
    // The || stops at a found -dbh, so a -dbhelp on the same line stays in argv.
    if (found("-dbh", false) || found("-dbhelp", false)) {
        Announce("help", true, *argc, argv);
        static const char* help[] = {
            "Display Version Info     ->   -dbv",
            "Display This Help        ->   -dbh",
            "Enable Debugging Output  ->   -db",
            "Disable Debugging Output ->   -dbd",
            "Add Output Fiter         ->   -dbf",
            "Add Output Object        ->   -dbo STYLE[:options][;FILENAME][;stdout][;sysout][;info]",
            "List Output Styles       ->   -dbol",
            "Run Tests by Keyword     ->   -dbt KEYWORD",
            "List Registered Tests    ->   -dbtl",
        };
        for (const char* line : help)
            PrintConsoleLine(line);
        result = true;
    }
    if (found("-db", false))
        state.enabled = true;
    if (found("-dbd", false))
        state.enabled = false;
    if (found("-dbf", true))
        SetFilterOptions(value);
    // Each -dbo makes its own output, and the loop repeats until no -dbo is left; a bad one is
    // reported and skipped without stopping the rest.
    while (found("-dbo", true)) {
        const std::string optionValue = value;
        std::string style, options, fileName;
        bool toStdout = false, toSysout = false, info = false;
        if (!ParseOutputOption(optionValue, style, options, fileName, toStdout, toSysout, info)) {
            PrintConsoleLine("-dbo option specified incorrectly; should be -dbo "
                             "STYLE[:options][;FILENAME][;stdout][;debug]; use -dbh for help.");
            result = true;
            continue;
        }
        // An output given no destination at all writes to both stdout and stderr.
        if (fileName.empty() && !toStdout && !toSysout)
            toStdout = toSysout = true;
        if (!fileName.empty())
            fileName = ResolveOutputFilePath(fileName);
        if (info)
            PrintConsoleLine("INFO: Output file path is: " + fileName);
        // Making any output turns logging on, even after an earlier -dbd.
        if (CreateOutput(style, options, fileName, toStdout, toSysout)) {
            state.enabled = true;
        } else {
            PrintConsoleLine("-dbo option specified unknown '" + style + "' (" + optionValue +
                             ") failed; use -dbh for help.");
            result = true;
        }
    }
    if (found("-dbtl", true, "all")) {
        state.enabled = true;
        ListTests();
        result = true;
    }
    if (found("-dbol", false)) {
        state.enabled = true;
        ListStyles();
        result = true;
    }
    // Every -dbt runs the tests for its keyword in turn, using 'all' when no keyword follows.
    while (found("-dbt", true, "all")) {
        const std::string keyword = value;
        state.enabled = true;
        RunTests(keyword);
        result = true;
    }
    StoreHandled(handledOut, handled);
    return result;
}

// Cuts the text up to the first delimiter outside quotes into token and removes it and the
// delimiter from rest; the quotes stay in the token. For example rest 'a;"b;c";d' gives token 'a'
// and rest '"b;c";d'. Without a delimiter the whole rest becomes the token; the result is false
// only when rest was already empty.
bool KtDebug::SplitOptionToken(std::string& rest, std::string& token, char delimiter) {
    token.clear();
    if (rest.empty())
        return false;
    bool inQuotes = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '"') {
            inQuotes = !inQuotes;
        } else if (rest[i] == delimiter && !inQuotes) {
            token = rest.substr(0, i);
            rest.erase(0, i + 1);
            return true;
        }
    }
    token = rest;
    rest.clear();
    return true;
}

// The first ';' piece is STYLE with optional ':OPTIONS'; every later piece is a flag or the one
// file name, which is passed through KtExpandEnvironment. For example 'html:x;logs/out.htm;stdout'
// gives style 'html', options 'x', file 'logs/out.htm' and toStdout.
bool KtDebug::ParseOutputOption(const std::string& value, std::string& style, std::string& options,
                                std::string& fileName, bool& toStdout, bool& toSysout, bool& info) {
    style.clear();
    options.clear();
    fileName.clear();
    toStdout = toSysout = info = false;
    std::string rest = value;
    std::string token;
    if (!SplitOptionToken(rest, token, ';'))
        return false;
    std::size_t colon = token.find(':');
    style = token.substr(0, colon);
    if (colon != std::string::npos)
        options = token.substr(colon + 1);
    while (SplitOptionToken(rest, token, ';')) {
        if (token == "stdout") {
            toStdout = true;
        } else if (token == "sysout") {
            toSysout = true;
        } else if (token == "info") {
            info = true;
        } else if (fileName.empty()) {
            fileName = KtExpandEnvironment(token);
        } else {
            PrintConsoleLine("Attempt to specify multiple output filenames on commandline (" + value + ").");
            return false;
        }
    }
    return true;
}

// A name with any slash or backslash is used as given. A bare name goes beside the program if that
// folder is writable; otherwise it goes into Documents/KtDebug/<program base name>/, then the home
// folder, then the bare name in the working folder. For example, program /opt/app/tool.bin in an
// unwritable folder with 'out.txt' gives <documents>/KtDebug/tool/out.txt.
std::string KtDebug::ResolveOutputFilePath(const std::string& fileName) {
    if (fileName.find_first_of("/\\") != std::string::npos)
        return fileName;
    std::string program = KtEnvProgramFile();
    std::size_t separator = program.find_last_of("/\\");
    std::string folder = separator == std::string::npos ? "" : program.substr(0, separator);
    std::string base = separator == std::string::npos ? program : program.substr(separator + 1);
    // Only the last extension is cut: 'tool.bin' gives 'tool', and a name without a dot stays
    // whole because rfind's npos keeps the full length.
    base = base.substr(0, base.rfind('.'));
    // An unknown program folder is no reason to write at the root.
    if (!folder.empty() && UseProgramFolderForOutput(folder))
        return folder + "/" + fileName;

    // A first run may come before anything made the documents folder: make it,
    // so that this run's log lies where every later run's will.
    std::string documents = KtEnvDocumentsFolder();
    if (!documents.empty() && !IsFolder(documents)) {
        std::error_code error;
        std::filesystem::create_directories(documents, error);
    }
    if (!IsFolder(documents))
        documents = KtEnvHomeFolder();
    if (!IsFolder(documents))
        return fileName; // no home either: the working folder
    std::string path = documents;
    // An empty program base name is skipped so the path gets no empty level; mkdir failures are
    // not checked, and the path is returned either way.
    for (const std::string& level : {std::string("KtDebug"), base}) {
        if (level.empty())
            continue;
        path += "/" + level;
        if (!IsFolder(path))
            ::mkdir(path.c_str(), 0777);
    }
    return path + "/" + fileName;
}

bool KtDebug::UseProgramFolderForOutput(const std::string& folder) {
    // Installed programs live in folders the user cannot write to.
    return ::access(folder.c_str(), W_OK) == 0;
}

// Writes one note with the version, the reason, the switches and the arguments joined by commas,
// stopping at the first null argument; force writes it even while logging is disabled.
void KtDebug::Announce(const std::string& reason, bool force, int argc, char** argv) {
    std::lock_guard lock(KtDebugMutex());
    if (!IsEnabled() && !force)
        return;
    std::string joined;
    for (int i = 0; i < argc && argv && argv[i]; ++i) {
        if (i > 0)
            joined += ",";
        joined += argv[i];
    }
    const KtDebugLibraryState& state = KtDebugState();
    KtDebug record("ktdebug_commandline", __LINE__, TimeStampText(), "KtDebug::Announce", "", "",
                   KtMessageKind::Note);
    int exceptions = state.exceptionLevel != -98745 ? 1 : 0;
    // -99999 is the filterLevel a fresh state starts with; while it is unchanged, the filter level
    // is left out of the note.
    if (state.filterLevel == -99999)
        PrintKindLevel(
            record, KtMessageKind::Note, 0,
            "KtDebug version %s - %s - (enabled=%d asserts=%d exceptions=%d) - ComlineArgs(%d) [%s]",
            KtDebugVersion, reason.c_str(), IsEnabled() ? 1 : 0, state.asserts ? 1 : 0, exceptions, argc,
            joined.c_str());
    else
        PrintKindLevel(record, KtMessageKind::Note, 0,
                       "KtDebug version %s - %s - (enabled=%d asserts=%d exceptions=%d) filterlevel[%d] - "
                       "ComlineArgs(%d) [%s]",
                       KtDebugVersion, reason.c_str(), IsEnabled() ? 1 : 0, state.asserts ? 1 : 0, exceptions,
                       state.filterLevel, argc, joined.c_str());
}

void KtDebug::ListStyles() {
    std::lock_guard lock(KtDebugMutex());
    std::string text = "\nlisting all output styles\n";
    for (const auto& style : KtDebugState().styles) {
        text += style->GetStyleName() + " - " + style->GetDescription();
        if (!style->GetOptionsHelp().empty())
            text += " (" + style->GetOptionsHelp() + ").";
        text += "\n";
    }
    KtEnvConsoleWrite(KtConsole::Stdout, text);
}

void KtDebug::PrintConsoleLine(const std::string& text) {
    KtEnvConsoleWrite(KtConsole::Stderr, text + "\n");
}
