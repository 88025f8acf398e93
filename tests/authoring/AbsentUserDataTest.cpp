// An executable linked without tallivor_userdata has no IDR_USERDATA: every
// step the viewer takes to reach it gives up.
#include "platform/Resources.h"

#include <gtest/gtest.h>

namespace {

TEST(AbsentUserData, IsNotFound)
{
    platform::HRSRC resource = platform::FindResource("IDR_USERDATA", platform::RT_RCDATA);
    EXPECT_EQ(resource, nullptr);
    EXPECT_EQ(platform::SizeofResource(resource), 0u);
    EXPECT_EQ(platform::LoadResource(resource), nullptr);
    EXPECT_EQ(platform::LockResource(platform::LoadResource(resource)), nullptr);
}

}  // namespace
