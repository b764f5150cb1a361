#pragma once

#include <QString>

namespace korvane::platform {
struct ConsoleAnswer;
}

namespace KeServices::Console {

// What a console check found, as the window says it ("Trả lời HTTP 200 sau 12 ms").
QString consoleAnswerText(const korvane::platform::ConsoleAnswer& answer);

} // namespace KeServices::Console
