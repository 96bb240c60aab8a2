#pragma once
// The program's own command line: which options it names, in order, with their
// values. What each option does is the main window's business.

#include <string>
#include <vector>

namespace app {

// The program's exit codes: what a run that was asked to do something did.
enum : int {
    ExitOk = 0,
    ExitStartUpFailed = 1,    // the start routine raised
    ExitProjectNotLoaded = 2, // a "-project" could not be loaded
    ExitPrintFailed = 3,      // "-print" sent nothing, or the printer refused the job
    ExitPicturesUnread = 4,   // "-print" printed, but some pictures could not be read (whole)
    ExitSettingsNotSaved = 5, // all else went well, but the settings could not be saved at the end
};

// The program's arguments as the system gave them, bytes whatever their
// encoding, so that any file name can be passed. Set once at the start;
// false from ProgramArguments until then.
void SetProgramArguments(int argc, char** argv);
bool ProgramArguments(std::vector<std::string>& arguments);

enum class TCommandKind {
    Project, // load a project file
    Movie,   // its value is skipped
    Preview, // draw the current page
    Count,   // copies
    Print,   // print the whole job
    Exit,    // close the main window
    Hide,    // accepted, does nothing
};

struct TCommand {
    TCommandKind Kind;
    // The option's argument as given (case kept); empty when it takes none.
    std::string Value;
    // "-project", "-movie" or "-count" as the last argument: nothing followed.
    bool MissingValue = false;
};

// Options are compared in lower case and must match whole; "/project" and
// "--project" are no options. An option that takes a value consumes the next
// argument whatever it is. Other arguments are ignored, but a script must learn
// of a misspelt option: warnings, when given, receives one text for each
// argument that was not used and each option whose value is missing, in order.
std::vector<TCommand> ParseCommandLine(const std::vector<std::string>& arguments,
                                       std::vector<std::string>* warnings = nullptr);

// Whether the commands print or end the run: nobody need be at the window
// while they are carried out. ProgramArgumentsRunUnattended asks it of the
// program's own arguments (false before they are set).
bool RunsUnattended(const std::vector<TCommand>& commands);
bool ProgramArgumentsRunUnattended();

// Copies asked by "-count": the C atol reading (0 when the text does not start
// with a number), at least 1.
int CopiesFromCountArgument(const std::string& text);

// The number a "-count" text states when it is written as a whole decimal
// number and nothing else; false for "", "abc", "0x14", "3 copies".
bool IsWholeNumber(const std::string& text, long& value);

} // namespace app
