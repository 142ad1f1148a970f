#include <gtest/gtest.h>

#include "engine/Debug.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests read lines through captures; keep stderr for warnings and errors.
    engine::Debug::SetStderrThreshold(engine::LogKind::Warning);
    return RUN_ALL_TESTS();
}
