#include "container/FixedText.h"

#include <cstring>

namespace fixedtext {

void Set(char* field, size_t fieldSize, const char* text)
{
    std::memset(field, 0, fieldSize);
    if (!text)
        return;
    const size_t n = strnlen(text, fieldSize - 1);
    std::memcpy(field, text, n);
}

void Take(char* field, size_t fieldSize, const uint8_t* record)
{
    // The bytes after the NUL are reserved and may hold anything: keep only
    // the text, so that what is written back is clean.
    const size_t n = strnlen(reinterpret_cast<const char*>(record), fieldSize - 1);
    std::memset(field, 0, fieldSize);
    std::memcpy(field, record, n);
}

static unsigned char Lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (;; ++a, ++b) {
        const unsigned char ca = Lower(static_cast<unsigned char>(*a));
        const unsigned char cb = Lower(static_cast<unsigned char>(*b));
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

}  // namespace fixedtext
