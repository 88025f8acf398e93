// The scene tests need Coin initialised; Coin's messages are collected so
// that tests can check them instead of reading them on the console.
#include "SceneTestSupport.h"

#include <Inventor/SoDB.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    SoDB::init();
    scenetest::InstallCoinMessageCollector();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
