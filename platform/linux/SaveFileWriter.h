#pragma once

#include "platform/DocumentWriter.h"

namespace korvane::platform {

class WorkerPool;

// Writes on the pool through a temporary file beside the target, renamed
// over it when complete, so a reader never sees half a file. A new file gets
// the mode the user's umask gives any document.
class SaveFileWriter final : public DocumentWriter {
public:
    explicit SaveFileWriter(WorkerPool& pool);

    Async<std::optional<QString>> WriteAsync(QString path, QByteArray contents) override;

private:
    WorkerPool& pool_;
};

} // namespace korvane::platform
