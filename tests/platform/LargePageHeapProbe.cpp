// Runs itself again with the large-page heap settings, then tells what it
// runs with: the GLIBC_TUNABLES it sees, and whether a 20 MB block comes
// from the heap ("heap") or from a mapping of its own ("mapped").
#include "platform/LargePageHeap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int, char** argv)
{
    RestartWithLargePageHeap(argv);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    // The heap ends at the program break: a block below it is the heap's.
    void* block = std::malloc(20 << 20);
    const bool heap = block && static_cast<char*>(block) < static_cast<char*>(sbrk(0));
    std::printf("%s\n%s\n", tunables ? tunables : "", heap ? "heap" : "mapped");
    std::free(block);
    return 0;
}
