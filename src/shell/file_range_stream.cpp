/*
 * Defines a GInputStream subclass that serves a fixed window of a ReadOnlyFile.
 * file_range_stream_new takes ownership of the file along with the window's offset and length.
 * Each read takes the next bytes at the current offset and moves the window on, and closing or
 * finalizing deletes the file. Reads return 0 once the window is used up, the stream is closed or
 * the file ends early.
 */
#include "shell/file_range_stream.hpp"

#include <algorithm>

namespace tolvia {
namespace {

struct FileRangeStream {
    GInputStream parent;
    ReadOnlyFile* file;  // owned; gone once the stream is closed
    std::uint64_t offset;
    std::uint64_t remaining;
};
struct FileRangeStreamClass {
    GInputStreamClass parent_class;
};

G_DEFINE_TYPE(FileRangeStream, file_range_stream, G_TYPE_INPUT_STREAM)

FileRangeStream* self_of(gpointer stream) {
    // This cast is valid because the GInputStream parent is the struct's first member.
    return reinterpret_cast<FileRangeStream*>(stream);
}

gssize range_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    FileRangeStream* self = self_of(stream);
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
    // Example: with 10 bytes left and a read of 8192, only 10 are asked for, and the next read
    // returns 0.
    const std::uint64_t want = std::min<std::uint64_t>(count, self->remaining);
    if (want == 0 || !self->file) return 0;
    auto got = self->file->read_at(self->offset, buffer, static_cast<std::size_t>(want));
    if (!got) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, got.error().c_str());
        return -1;
    }
    if (*got == 0) self->remaining = 0;  // the file shrank: it ends here
    self->offset += *got;
    self->remaining -= *got;
    return static_cast<gssize>(*got);
}

gboolean range_close(GInputStream* stream, GCancellable*, GError**) {
    FileRangeStream* self = self_of(stream);
    delete self->file;
    self->file = nullptr;
    return TRUE;
}

void range_finalize(GObject* object) {
    // Deletes the file when the stream was never closed; after close the pointer is null and the
    // delete does nothing.
    delete self_of(object)->file;
    G_OBJECT_CLASS(file_range_stream_parent_class)->finalize(object);
}

void file_range_stream_class_init(FileRangeStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = range_finalize;
    // Not pollable: GIO runs the asynchronous reads of these two on its
    // worker threads, away from the main loop.
    G_INPUT_STREAM_CLASS(klass)->read_fn = range_read;
    G_INPUT_STREAM_CLASS(klass)->close_fn = range_close;
}

void file_range_stream_init(FileRangeStream* self) {
    self->file = nullptr;
    self->offset = 0;
    self->remaining = 0;
}

}  // namespace

GInputStream* file_range_stream_new(ReadOnlyFile file, std::uint64_t offset, std::uint64_t length) {
    auto* self = static_cast<FileRangeStream*>(g_object_new(file_range_stream_get_type(), nullptr));
    self->file = new ReadOnlyFile(std::move(file));
    self->offset = offset;
    self->remaining = length;
    return G_INPUT_STREAM(self);
}

}  // namespace tolvia
