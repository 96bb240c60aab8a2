// The program: the application object and the main window.
#include "app/XCM_MainFormUnit.h"

#include <clocale>

namespace {

// Runs the main window as it is made, with its default settings: no settings,
// card stock templates or projects are read and the command line is ignored.
int RunWithoutStartRoutine(int argc, char** argv) {
    platform::TApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    application.SetTitle("Tessaly");
    TXCM_MainForm* form = application.CreateForm<TXCM_MainForm>();
    form->ReadyFlag = true;
    return application.Run();
}

} // namespace

int main(int argc, char** argv) {
    return RunWithoutStartRoutine(argc, argv);
}
