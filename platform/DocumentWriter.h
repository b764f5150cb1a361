#pragma once

#include "platform/Async.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane::platform {

// Why a document was not written: the errno value of the step that failed,
// and that step for the log ("fsync: No space left on device").
struct DocumentWriteFailure {
    int error = 0;
    QString detail;
};

// Writes a document the user chose to save, off the calling thread.
class DocumentWriter {
public:
    virtual ~DocumentWriter() = default;

    // Replaces the file at `path` with `contents` at once or not at all; the
    // result is why it could not, or nothing when it is written.
    virtual Async<std::optional<DocumentWriteFailure>> WriteAsync(QString path, QByteArray contents) = 0;
};

} // namespace korvane::platform
