#include "platform/linux/HttpStatusScanner.h"

#include <gtest/gtest.h>

#include <string>

using korvane::platform::HttpStatusScanner;
using Kind = HttpStatusScanner::Scan::Kind;

namespace {

struct Case {
    std::string answer;
    Kind kind;
    int status;
    const char* reason;
};

const Case CASES[] = {
    {"HTTP/1.1 200 OK\r\n", Kind::Final, 200, "a final answer right away"},
    {"HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\n", Kind::Final, 200, "one interim answer"},
    {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 404 Not Found\r\n", Kind::Final, 404,
     "two interim answers"},
    {"HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\nX-Note: HTTP/1.1 200 OK\r\n\r\nHTTP/1.0 302 Found\r\n",
     Kind::Final, 302, "an interim answer's header lines, even one that reads like a status line"},
    {"HTTP/1.1 199 Later\r\n\r\nHTTP/1.1 500 Oops\r\n", Kind::Final, 500, "any 1xx is interim"},
    {"HTTP/1.1 100 Continue\n\nHTTP/1.1 204 No Content\n", Kind::Final, 204, "bare line feeds"},
    {"HTTP/1.1 100 Continue\r\n\r\n", Kind::More, 0, "only an interim answer so far"},
    {"HTTP/1.1 100 Continue\r\nX: y\r\n", Kind::More, 0, "interim header lines not ended yet"},
    {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK", Kind::More, 0, "a final status line not ended yet"},
    {"HTTP/1.1 100 Continue\r\n\r\nSSH-2.0-OpenSSH_9.2\r\n", Kind::NotHttp, 0, "another protocol after an interim answer"},
    {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 2000 OK\r\n", Kind::NotHttp, 0, "a broken final status line"},
    {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: other\r\n\r\n\x01\x02", Kind::NotHttp, 0,
     "nothing was asked to switch to, so what follows must be HTTP"},
    {"HTTP/1.1 1xx Continue\r\n\r\n", Kind::NotHttp, 0, "a broken interim status line"},
};

// Whole, and a byte at a time: the answer must not depend on how reads split it.
TEST(HttpStatusScanner, FindsTheFinalStatusPastInterimAnswersHoweverReadsSplitThem)
{
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.reason);
        HttpStatusScanner whole;
        const auto atOnce = whole.read(c.answer);
        EXPECT_EQ(atOnce.kind, c.kind);
        EXPECT_EQ(atOnce.status, c.status);

        HttpStatusScanner piecewise;
        HttpStatusScanner::Scan scan;
        std::size_t length = 0;
        while (length < c.answer.size() && scan.kind == Kind::More)
            scan = piecewise.read(std::string_view(c.answer).substr(0, ++length));
        EXPECT_EQ(scan.kind, c.kind);
        EXPECT_EQ(scan.status, c.status);
        if (c.kind == Kind::Final) {
            EXPECT_EQ(c.answer[length - 1], '\n') << "decided before the final status line ended";
        }
    }
}

} // namespace
