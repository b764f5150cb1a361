#pragma once

#include <cstddef>
#include <string_view>

namespace korvane::platform {

// Reads the start of an HTTP/1.x answer, as its bytes arrive, up to the final
// status line. Interim answers (1xx) and their header lines, up to the empty
// line that ends them, are read past: they say the server is still at work,
// not how it answered. A line end is LF, with or without CR before it.
class HttpStatusScanner {
public:
    struct Scan {
        enum class Kind {
            More,    // no final status line yet
            Final,   // `status` is the final answer's status code
            NotHttp, // a line that is no status line where one was due
        };
        Kind kind = Kind::More;
        int status = 0;
    };

    // `received` is all of the answer so far: each call the same bytes and
    // perhaps more after them.
    Scan read(std::string_view received);

private:
    std::size_t line_ = 0;    // where the line not yet complete begins
    std::size_t scanned_ = 0; // how far line ends were looked for
    bool inInterim_ = false;  // among an interim answer's header lines
};

} // namespace korvane::platform
