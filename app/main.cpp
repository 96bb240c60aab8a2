// The program: the application object, the diagnostic log, the main window,
// the start routine and the message loop, in this order.
#include "DebugLibrary/KtDebug.h"
#include "app/XCM_MainFormUnit.h"
#include "platform/core/SysUtils.h"
#include "platform/core/UserInteraction.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace {

// Message boxes nobody can see (no display) still reach the person: on
// standard error, and in the log.
void LogUnattendedBoxes() {
    platform::SetInteractionLogSink([](const std::string& line) {
        std::cerr << line << std::endl;
        if (KtDebug::IsEnabled())
            debugout() << line;
    });
}

} // namespace

int main(int argc, char** argv) {
    // Without a display the application runs on Qt's offscreen platform.
    platform::TApplication application(argc, argv);
    // What is left once the toolkit took its own options, as bytes.
    app::SetProgramArguments(argc, argv);
    application.SetTitle("Tessaly");
    // Every run writes its log to "debugout.txt"; the program's own command
    // line never reaches the log's options. Set up before the main window, so
    // what the window logs while it is made goes there too, not to the terminal.
    KtDebug::SetupFromCommandLine("Tessaly", nullptr, nullptr, "", "", "-dbo text;debugout.txt", "");
    LogUnattendedBoxes();
    TXCM_MainForm* form = nullptr;
    try {
        form = application.CreateForm<TXCM_MainForm>();
        form->FixMainFormFontForDpi();
        form->StartUp("");
    } catch (const std::exception& error) {
        application.HandleException(nullptr, error);
        std::cerr << "Tessaly: start-up failed: " << error.what() << std::endl;
        return app::ExitStartUpFailed;
    } catch (...) {
        application.HandleException(nullptr, platform::Exception("Unknown error"));
        std::cerr << "Tessaly: start-up failed." << std::endl;
        return app::ExitStartUpFailed;
    }
    // Nobody can reach a window without a display: the run ends after its
    // command line instead of waiting for ever.
    if (!platform::TApplication::HasDisplay() && !application.Terminated()) {
        std::cerr << "Tessaly: there is no display, so the run ends after its command line." << std::endl;
        form->ForcedQuitFlag = true;
        form->Close();
    }
    const int loop = application.Run();
    return loop != 0 ? loop : form->CommandLineExitCode;
}
