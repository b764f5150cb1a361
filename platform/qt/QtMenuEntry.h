#pragma once

#include "platform/MenuEntry.h"

#include <QMetaObject>

class QAction;

namespace korvane::platform {

// A menu's action; only the user's choices raise the handler.
class QtMenuEntry final : public MenuEntry {
public:
    explicit QtMenuEntry(QAction& action);
    ~QtMenuEntry() override;

    QtMenuEntry(const QtMenuEntry&) = delete;
    QtMenuEntry& operator=(const QtMenuEntry&) = delete;

    bool IsChecked() const override;
    void SetChecked(bool checked) override;
    void SetEnabled(bool enabled) override;
    void SetInvoked(std::function<void()> handler) override;

private:
    QAction& action_;
    QMetaObject::Connection invoked_;
};

} // namespace korvane::platform
