/*
 * Blobs live in a map keyed by type and then name, each owning a TResourceEntry that records a
 * pointer and a length. FindResource returns that entry as the handle, LoadResource passes it
 * through unchanged, and the other calls read its fields. A handle therefore lasts only until its
 * key is unregistered or registered again.
 */
#include "platform/Resources.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace platform {

struct TResourceEntry {
    const void* Data;
    size_t Size;
};

namespace {

// Function-local so that blobs registering from other static initialisers
// always find it constructed.
std::map<std::pair<int, std::string>, std::unique_ptr<TResourceEntry>>& Registry()
{
    static std::map<std::pair<int, std::string>, std::unique_ptr<TResourceEntry>> registry;
    return registry;
}

}  // namespace

HRSRC FindResource(const char* name, int type)
{
    // Checked first because a std::string key cannot be built from a null pointer.
    if (!name)
        return nullptr;
    auto it = Registry().find({type, name});
    return it == Registry().end() ? nullptr : it->second.get();
}

uint32_t SizeofResource(HRSRC resource)
{
    // Windows reports resource sizes as 32-bit values.
    return resource ? static_cast<uint32_t>(resource->Size) : 0;
}

HGLOBAL LoadResource(HRSRC resource)
{
    return resource;
}

const void* LockResource(HGLOBAL loaded)
{
    return loaded ? loaded->Data : nullptr;
}

void FreeResource(HGLOBAL) {}

void RegisterResource(const char* name, const void* data, size_t size, int type)
{
    Registry()[{type, name}] = std::make_unique<TResourceEntry>(TResourceEntry{data, size});
}

void UnregisterResource(const char* name, int type)
{
    Registry().erase({type, name});
}

}  // namespace platform
