// Opening a file that must be a regular one. A FIFO in its place would block
// the open (and a device its reads) with no way out; a folder cannot be read
// as a file.
#pragma once

namespace platform {

// open(2) with `flags` (O_CLOEXEC is added), refusing anything but a regular
// file: the open itself does not block, fstat checks the kind, and the
// descriptor is then made blocking as asked. Returns the descriptor, or -1
// with errno set: EISDIR for a folder, ENOENT for any other kind (reported
// like a missing file), else the open's own error.
int OpenRegularFile(const char* path, int flags, int mode = 0644);

}  // namespace platform
