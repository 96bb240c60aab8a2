// Handlers of the project and template files and of leaving the program. They
// are bound to their components already; those that touch files do nothing yet.
#include "app/XCM_MainFormUnit.h"

using platform::TObject;

void TXCM_MainForm::ExitItemClick(TObject*) {
    Close();
}

bool TXCM_MainForm::LoadCardStockTemplate(const std::string&) {
    return false;
}
void TXCM_MainForm::ButtonSaveStockTemplateClick(TObject*) {}
void TXCM_MainForm::ItemNewProjectClick(TObject*) {}
void TXCM_MainForm::ItemOpenProjectClick(TObject*) {}
void TXCM_MainForm::ItemCloseProjectClick(TObject*) {}
void TXCM_MainForm::ItemSaveClick(TObject*) {}
void TXCM_MainForm::ItemSaveAsClick(TObject*) {}
void TXCM_MainForm::DynamicProjectItemLoadOnClick(TObject*) {}
