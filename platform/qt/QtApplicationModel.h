#pragma once

#include "platform/Shell.h"

#include <QString>
#include <QStringList>

namespace korvane::platform {

class QtApplicationHost;

// Runs the application on the QApplication's event loop (the QApplication
// must exist). One process per user: a later start hands its launch to the
// running one through a local socket in `instanceFolder` and returns.
class QtApplicationModel final : public ApplicationModel {
public:
    QtApplicationModel(QStringList arguments, QString instanceFolder);

    void Start(ApplicationInitializationCallback callback) override;

    // The running host, during Start only.
    QtApplicationHost* host() const { return host_; }

private:
    QStringList arguments_;
    QString instanceFolder_;
    QtApplicationHost* host_ = nullptr;
};

} // namespace korvane::platform
