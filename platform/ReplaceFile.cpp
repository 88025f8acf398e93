#include "platform/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Writes all `size` bytes to `fd`, going on after short writes and signals.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

}  // namespace

bool WriteFileReplacing(const std::string& path, const void* data, size_t size)
{
    if (path.empty() || (size > 0 && !data))
        return false;
    // A folder is never replaced by a file.
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode))
        return false;

    // The temporary file lies beside the target, so the rename stays within
    // one file system and is atomic.
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool complete = WriteAll(fd, static_cast<const char*>(data), size);
    if (complete && exists && S_ISREG(target.st_mode))
        complete = ::fchmod(fd, target.st_mode & 07777) == 0;
    // On the disk before the name points at it: a crash leaves the old file
    // or the new one, never an empty one.
    complete = complete && ::fsync(fd) == 0;
    complete = ::close(fd) == 0 && complete;
    if (!complete || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
