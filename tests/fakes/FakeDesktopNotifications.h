#pragma once

#include "platform/DesktopNotifications.h"

#include <QString>

#include <functional>
#include <vector>

namespace korvane::fakes {

// Records every notification shown; a test activates one by calling its handler.
class FakeDesktopNotifications final : public platform::DesktopNotifications {
public:
    struct Shown {
        QString summary;
        QString body;
        std::function<void()> activated;
    };

    void Show(const QString& summary, const QString& body, std::function<void()> activated) override;

    std::vector<Shown> shown;
};

} // namespace korvane::fakes
