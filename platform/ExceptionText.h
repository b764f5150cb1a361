#pragma once

#include <QString>

#include <exception>

namespace korvane::platform {

// What a failure says about itself, for a log line: what() of a std::exception,
// "unknown error" for anything else thrown, "no error" for an empty pointer.
// Without an argument, the exception being handled (call it inside a catch).
QString exceptionText(std::exception_ptr error = std::current_exception());

} // namespace korvane::platform
