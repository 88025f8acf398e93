#include "platform/LargePageHeap.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// Huge pages for the heap where the system offers them on request; blocks up
// to 32 MB (the allocator's largest setting) from the heap rather than from
// a mapping of their own, kept when freed; one arena for all threads, so a
// block freed by one thread serves the next request of any other.
const char* const LargePageHeapTunables =
    "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:"
    "glibc.malloc.trim_threshold=4294967295:glibc.malloc.arena_max=1";

void RestartWithLargePageHeap(char** argv)
{
    const char* current = std::getenv("GLIBC_TUNABLES");
    if (current && (std::strstr(current, "glibc.malloc.hugetlb") || std::strstr(current, "glibc.malloc.mmap_threshold") ||
                    std::strstr(current, "glibc.malloc.trim_threshold") || std::strstr(current, "glibc.malloc.arena_max")))
        return;
    std::string tunables = LargePageHeapTunables;
    if (current && *current)
        tunables = std::string(current) + ":" + tunables;
    if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Not run again: go on with the allocator as it is, and leave no setting
    // behind for programs this one might start.
    if (current)
        setenv("GLIBC_TUNABLES", current, 1);
    else
        unsetenv("GLIBC_TUNABLES");
}
