// Named blobs of the executable: the stand-in for the Windows resource
// functions on the program's own module. Blobs are linked into the executable
// at build time (they register themselves before main runs), and tests and
// benchmarks may register blobs of their own. The steps and their points of
// failure are those of the Windows calls:
//   FindResource -> SizeofResource -> LoadResource -> LockResource -> FreeResource
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct TResourceEntry;                       // opaque
using HRSRC = const TResourceEntry*;        // a found resource, or null
using HGLOBAL = const TResourceEntry*;      // a loaded resource, or null

// The only resource type the program uses (Windows' RT_RCDATA).
constexpr int RT_RCDATA = 10;

// The resource named `name` (compared exactly) of type `type`, or null when
// there is none.
HRSRC FindResource(const char* name, int type = RT_RCDATA);
// The length in bytes of a found resource; 0 for null.
uint32_t SizeofResource(HRSRC resource);
// Loads a found resource; null for a null resource.
HGLOBAL LoadResource(HRSRC resource);
// The first byte of a loaded resource; null for a null handle.
const void* LockResource(HGLOBAL loaded);
// Releases a loaded resource (linked blobs stay in the executable's image).
void FreeResource(HGLOBAL loaded);

// Makes `size` bytes at `data` available as the resource `name`, replacing a
// blob of that name. The bytes are not copied: they must outlive their use.
// Linked blobs call this from a static initialiser; tests call it directly.
void RegisterResource(const char* name, const void* data, size_t size, int type = RT_RCDATA);
// Removes the blob `name`; nothing happens when there is none.
void UnregisterResource(const char* name, int type = RT_RCDATA);

}  // namespace platform
