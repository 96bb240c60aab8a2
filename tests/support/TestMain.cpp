// main() for test programs that need no QApplication.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testsupport::FailSkipsUnderCi();
    return RUN_ALL_TESTS();
}
