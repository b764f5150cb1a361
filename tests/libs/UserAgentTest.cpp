#include "libs/UserAgent.h"

#include "libs/INet.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(UserAgent, ProductTokensAndComments)
{
    const struct {
        QString value;
        bool valid;
        const char* reason;
    } cases[] = {
        {KeLibs::INet::UAGENT, true, "the fetcher's own value"},
        {"curl", true, "one product"},
        {"korvane/1.0.13", true, "product with version"},
        {"a/1 (x (y) \\) z)", true, "nested comment and quoted pair"},
        {"a/1\t(x)", true, "tab between parts"},
        {"", false, "empty"},
        {"a/1\r\nX-Injected: 1", false, "line break"},
        {"a/1 (x\ny)", false, "bare line feed inside a comment"},
        {QString("a/1") + QChar(0) + "b", false, "NUL"},
        {QString("a/1") + QChar(0x7F), false, "DEL"},
        {"(x) a/1", false, "starts with a comment"},
        {"a/1 (x", false, "unclosed comment"},
        {"a/1 x)", false, "stray closing parenthesis"},
        {"a/", false, "empty version"},
        {"a,b", false, "separator in a token"},
        {"a/1 ", false, "trailing white space"},
        {" a/1", false, "leading white space"},
        {"a/1 é", false, "non-ASCII outside a comment"},
        {"a/1 (Lumia é)", false, "non-ASCII in a comment"},
        {"a " + QString(200, u'(') + QString(200, u')'), false, "deep nesting is bounded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(KeLibs::isValidUserAgent(c.value), c.valid);
    }
}

} // namespace
