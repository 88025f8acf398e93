// The memory allocator's settings for loading a scenario.
//
// A full-scale scenario brings some 250 MB of new memory in large blocks
// (the container's payloads, the inflated pixels, the textures). On machines
// where touching a fresh page is expensive, faulting those pages in in 4 kB
// steps costs more than inflating them. The C library's allocator can back
// its heap with transparent huge pages and keep freed blocks for reuse
// instead of handing them back to the system, so the pixels of a texture
// land in memory a payload has just left. Those settings are read when the
// process starts, from the environment.
#pragma once

// The settings, in the form of the GLIBC_TUNABLES environment variable.
extern const char* const LargePageHeapTunables;

// Runs the program again, in place of this process, with the large-page
// heap settings added to GLIBC_TUNABLES, unless they are in force already
// (or the user's GLIBC_TUNABLES sets any of the same settings: the user's
// choice stands). `argv` is the program's own argument vector. Returns only
// when the program goes on as it is: settings already in force, or the
// program could not be run again.
void RestartWithLargePageHeap(char** argv);
