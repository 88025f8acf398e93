// Interim sound layer: records requests through the observer and plays
// nothing. Replaced by the SDL2 layer.
#include "platform/Sound.h"

namespace platform {

namespace {
std::function<void(const uint8_t*, unsigned)>& Observer()
{
    static std::function<void(const uint8_t*, unsigned)> observer;
    return observer;
}
}  // namespace

bool sndPlaySound(const uint8_t* image, unsigned flags)
{
    if (Observer())
        Observer()(image, flags);
    return true;
}

void SetSoundObserver(std::function<void(const uint8_t*, unsigned)> observer)
{
    Observer() = std::move(observer);
}

}  // namespace platform
