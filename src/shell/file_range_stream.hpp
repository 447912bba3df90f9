#pragma once
#include <gio/gio.h>

#include <cstdint>

#include "platform/read_only_file.hpp"

namespace tolvia {

// A stream of the length bytes of file from offset on, read on demand in the
// reader's chunks (an asynchronous reader gets them read on a GIO worker
// thread), never one byte past them however the file grows; it ends early
// if the file shrinks.
GInputStream* file_range_stream_new(ReadOnlyFile file, std::uint64_t offset, std::uint64_t length);

}  // namespace tolvia
