#include "services/console/ConsoleAnswerText.h"

#include "platform/ConsoleProbe.h"

#include <gtest/gtest.h>

using korvane::platform::ConsoleAnswer;
using Kind = ConsoleAnswer::Kind;

namespace {

TEST(ConsoleAnswerText, SaysEachAnswerInTheWindowsWords)
{
    struct Case {
        Kind kind;
        int httpStatus;
        std::int64_t elapsedMs;
        QString errorName;
        QString text;
        const char* reason;
    };
    const Case cases[] = {
        {Kind::Http, 200, 12, {}, QStringLiteral("Trả lời HTTP 200 sau 12 ms"), "a console page"},
        {Kind::Http, 404, 0, {}, QStringLiteral("Trả lời HTTP 404 sau 0 ms"), "an error status, at once"},
        {Kind::Http, 503, 1999, {}, QStringLiteral("Trả lời HTTP 503 sau 1999 ms"), "just inside the bound"},
        {Kind::Refused, 0, 0, {}, QStringLiteral("Từ chối kết nối"), "nothing listens"},
        {Kind::Timeout, 0, 0, {}, QStringLiteral("Không trả lời sau 2 giây"), "no status line in time"},
        {Kind::Unreachable, 0, 0, QStringLiteral("ENETUNREACH"), QStringLiteral("Không tới được (ENETUNREACH)"),
         "no route"},
        {Kind::Unreachable, 0, 0, QStringLiteral("EPROTO"), QStringLiteral("Không tới được (EPROTO)"),
         "the port answers, but not with HTTP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ConsoleAnswer answer;
        answer.kind = c.kind;
        answer.httpStatus = c.httpStatus;
        answer.elapsedMs = c.elapsedMs;
        answer.errorName = c.errorName;
        EXPECT_EQ(KeServices::Console::consoleAnswerText(answer), c.text);
    }
}

} // namespace
