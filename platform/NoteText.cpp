#include "platform/NoteText.h"

#include "platform/DeviceHistory.h"

namespace korvane::platform {

QString noteWithinLimit(const QString& note)
{
    if (note.size() <= DeviceHistory::NOTE_LIMIT)
        return note;
    qsizetype end = DeviceHistory::NOTE_LIMIT;
    if (note.at(end - 1).isHighSurrogate())
        --end;
    return note.left(end);
}

} // namespace korvane::platform
