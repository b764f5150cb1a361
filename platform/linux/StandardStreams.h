#pragma once

namespace korvane::platform {

// A program started with standard input, output or error closed would get
// its next file (a socket, an eventfd) as that descriptor and print into it.
// This holds each closed one with /dev/null opened for reading only, so that
// the slot stays taken and a write to it fails with EBADF as on a closed one.
// Call it first in main, before anything opens a file.
void holdClosedStandardStreams();

// Ends the process as a write to a pipe without a reader ends it: by SIGPIPE,
// unblocked for this. Returns only when SIGPIPE is ignored, where that write
// would have failed with EPIPE instead.
void endAsOnAClosedPipe();

} // namespace korvane::platform
