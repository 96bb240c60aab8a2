// main() for test programs that need no QApplication; they run in folders of
// their own (TOwnFolders).
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const testsupport::TOwnFolders folders;
    testing::InitGoogleTest(&argc, argv);
    testsupport::FailSkipsUnderCi();
    return RUN_ALL_TESTS();
}
