// Fixed-size, NUL-terminated 8-bit text fields of the container's records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fixedtext {

// Copies at most `fieldSize - 1` characters of `text` (null reads as empty)
// into `field`, and fills the rest of the field with NULs.
void Set(char* field, size_t fieldSize, const char* text);

// Copies a field from a record and makes sure it ends with a NUL within the
// field: a field with no NUL keeps its first `fieldSize - 1` characters. The
// reserved bytes after the text come out as NULs.
void Take(char* field, size_t fieldSize, const uint8_t* record);

// Whole-text comparison that treats ASCII letters without regard to case and
// every other byte exactly (null reads as empty).
bool EqualsIgnoringCase(const char* a, const char* b);

}  // namespace fixedtext
