// Whole-file writes that never leave a half-written file behind.
#pragma once

#include <cstddef>
#include <string>

namespace fontgen {

// Writes `size` bytes to a temporary file next to `path`, then renames it over `path`, so
// readers see either the old file or the complete new one. On failure the temporary file is
// removed, `path` is untouched and `error` holds a one-line reason.
bool write_file_atomic(const std::string &path, const void *data, size_t size, std::string *error);

}  // namespace fontgen
