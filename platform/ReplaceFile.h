// Writing a file whole or not at all: the bytes go to a temporary file beside
// the target, which is renamed into place only once it is completely written
// and flushed to the disk. A failed or interrupted write never leaves the
// target truncated or half-written; an existing file stays as it was.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Writes `size` bytes from `data` to `path`, creating the file or replacing
// it whole. An existing file keeps its permission bits. Returns false, with
// the target untouched and no temporary file left behind, when `path` is
// empty, names a folder, lies in a folder that does not exist or cannot be
// written, or when a write, the flush or the rename fails (disk full, file
// size limit, ...).
bool WriteFileReplacing(const std::string& path, const void* data, size_t size);

}  // namespace platform
