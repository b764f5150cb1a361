#include "platform/ExceptionText.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

using namespace korvane::platform;

TEST(ExceptionText, SaysWhatTheFailureSaysAboutItself)
{
    struct Case {
        std::exception_ptr error;
        QString text;
        const char* reason;
    } const cases[] = {
        {std::make_exception_ptr(std::runtime_error("bind failed")), "bind failed",
         "a std::exception gives its what()"},
        {std::make_exception_ptr(std::system_error(EACCES, std::generic_category(), "send")),
         QString::fromLocal8Bit(std::system_error(EACCES, std::generic_category(), "send").what()),
         "a derived class is caught as std::exception, not sliced to unknown"},
        {std::make_exception_ptr(std::runtime_error("kh\xc3\xb4ng")), QString::fromUtf8("kh\xc3\xb4ng"),
         "what() is decoded, not read as Latin-1"},
        {std::make_exception_ptr(42), "unknown error", "anything else thrown has no text of its own"},
        {nullptr, "no error", "an empty pointer is not rethrown (that is undefined)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(exceptionText(c.error), c.text);
    }
}
