#include "platform/linux/HttpStatusScanner.h"

#include <algorithm>
#include <optional>

namespace korvane::platform {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether `start` can still become "HTTP/1.x NNN".
bool canBeginStatusLine(std::string_view start)
{
    constexpr std::string_view version = "HTTP/1.";
    const std::size_t common = std::min(start.size(), version.size());
    return start.substr(0, common) == version.substr(0, common);
}

// The status code of a status line without its line end, or nothing.
std::optional<int> statusCode(std::string_view line)
{
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    if (line.size() < 12 || !line.starts_with("HTTP/1.") || !isDigit(line[7]) || line[8] != ' ')
        return std::nullopt;
    const std::string_view code = line.substr(9, 3);
    if (code[0] < '1' || code[0] > '5' || !isDigit(code[1]) || !isDigit(code[2]))
        return std::nullopt;
    if (line.size() > 12 && line[12] != ' ')
        return std::nullopt;
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

} // namespace

HttpStatusScanner::Scan HttpStatusScanner::read(std::string_view received)
{
    using Kind = Scan::Kind;
    for (;;) {
        // Bytes that cannot begin a status line end the wait at once.
        if (!inInterim_ && !canBeginStatusLine(received.substr(line_)))
            return {Kind::NotHttp};
        const std::size_t end = received.find('\n', std::max(line_, scanned_));
        if (end == std::string_view::npos) {
            scanned_ = received.size();
            return {Kind::More};
        }
        const std::string_view line = received.substr(line_, end - line_);
        line_ = end + 1;
        if (inInterim_) {
            if (line.empty() || line == "\r")
                inInterim_ = false;
            continue;
        }
        const auto status = statusCode(line);
        if (!status)
            return {Kind::NotHttp};
        if (*status >= 200)
            return {Kind::Final, *status};
        inInterim_ = true;
    }
}

} // namespace korvane::platform
