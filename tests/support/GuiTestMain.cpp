// main() for test programs that need a QApplication. Runs on the offscreen
// platform unless the caller asked for another one (a screenshot under Xvfb),
// in folders of its own (TOwnFolders).
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const testsupport::TOwnFolders folders;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testsupport::FailSkipsUnderCi();
    return RUN_ALL_TESTS();
}
