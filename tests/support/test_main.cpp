// The game's test programs: the process-wide services are built once for all the tests of a
// process, and every test leaves them as it found them.
#include "app/services.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no window: ctest lists them as it starts.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const Services services;
    return RUN_ALL_TESTS();
}
