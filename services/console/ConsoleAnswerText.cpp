#include "services/console/ConsoleAnswerText.h"

#include "platform/ConsoleProbe.h"

namespace KeServices::Console {

using korvane::platform::ConsoleAnswer;

QString consoleAnswerText(const ConsoleAnswer& answer)
{
    switch (answer.kind) {
    case ConsoleAnswer::Kind::Http:
        return QStringLiteral("Trả lời HTTP %1 sau %2 ms").arg(answer.httpStatus).arg(answer.elapsedMs);
    case ConsoleAnswer::Kind::Refused: return QStringLiteral("Từ chối kết nối");
    case ConsoleAnswer::Kind::Timeout: return QStringLiteral("Không trả lời sau 2 giây");
    case ConsoleAnswer::Kind::Unreachable: return QStringLiteral("Không tới được (%1)").arg(answer.errorName);
    }
    return {};
}

} // namespace KeServices::Console
