// Entry point: the application object and the main window.
#include "platform/widgets/Forms.h"

int main(int argc, char** argv) {
    platform::TApplication app(argc, argv);
    app.SetTitle("Tessaly");
    platform::TForm* form = app.CreateForm<platform::TForm>();
    form->SetCaption("Tessaly");
    form->SetBounds(100, 100, 900, 650);
    return app.Run();
}
