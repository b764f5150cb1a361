#pragma once

#include "platform/DocumentWriter.h"

namespace korvane::platform {

class WorkerPool;

// Writes on the pool through a temporary file beside the target, renamed
// over it only when every write, fsync and close succeeded, so a reader
// never sees half a file and a failed write leaves the target as it was. A
// new file gets the mode the user's umask gives any document, a replaced one
// keeps its mode; a link is written through to the file it names.
class SaveFileWriter final : public DocumentWriter {
public:
    explicit SaveFileWriter(WorkerPool& pool);

    Async<std::optional<DocumentWriteFailure>> WriteAsync(QString path, QByteArray contents) override;

private:
    WorkerPool& pool_;
};

} // namespace korvane::platform
