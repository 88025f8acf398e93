// Makes the scenario container linked into the executable available as the
// resource "IDR_USERDATA" before main runs.
#include "platform/Resources.h"

#include <cstddef>

extern "C" const unsigned char tallivor_userdata_begin[];
extern "C" const unsigned char tallivor_userdata_end[];

namespace {

struct TUserDataRegistration {
    TUserDataRegistration()
    {
        platform::RegisterResource("IDR_USERDATA", tallivor_userdata_begin,
                                   static_cast<size_t>(tallivor_userdata_end - tallivor_userdata_begin));
    }
};

const TUserDataRegistration UserDataRegistration;

}  // namespace
