#include "libs/UserAgent.h"

#include "libs/INet.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(UserAgent, ProductTokensAndComments)
{
    const struct {
        const char* reason;
        QString value;
        bool valid;
    } cases[] = {
        {"the fetcher's own value", KeLibs::INet::UAGENT, true},
        {"one product", "curl", true},
        {"product with version", "korvane/1.0.13", true},
        {"nested comment and quoted pair", "a/1 (x (y) \\) z)", true},
        {"tab between parts", "a/1\t(x)", true},
        {"empty", "", false},
        {"line break", "a/1\r\nX-Injected: 1", false},
        {"bare line feed inside a comment", "a/1 (x\ny)", false},
        {"NUL", QString("a/1") + QChar(0) + "b", false},
        {"DEL", QString("a/1") + QChar(0x7F), false},
        {"starts with a comment", "(x) a/1", false},
        {"unclosed comment", "a/1 (x", false},
        {"stray closing parenthesis", "a/1 x)", false},
        {"empty version", "a/", false},
        {"separator in a token", "a,b", false},
        {"trailing white space", "a/1 ", false},
        {"leading white space", " a/1", false},
        {"non-ASCII outside a comment", "a/1 é", false},
        {"non-ASCII in a comment", "a/1 (Lumia é)", false},
        {"deep nesting is bounded", "a " + QString(200, u'(') + QString(200, u')'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(KeLibs::isValidUserAgent(c.value), c.valid);
    }
}

} // namespace
