// The scene tests need Coin initialised; Coin's messages are collected so
// that tests can check them instead of reading them on the console.
#include "SceneTestSupport.h"

#include <Inventor/SoDB.h>
#include <gtest/gtest.h>

// Under LeakSanitizer: the few objects Coin allocates once for the whole
// process are not the tests' leaks.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libCoin.so\n";
}

int main(int argc, char** argv)
{
    SoDB::init();
    scenetest::InstallCoinMessageCollector();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
