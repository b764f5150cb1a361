#pragma once

#include "platform/ApplicationView.h"

class QWidget;

namespace korvane::platform {

// Full-screen mode and closing of a top-level window.
class QtApplicationView final : public ApplicationView {
public:
    explicit QtApplicationView(QWidget& window);

    bool IsFullScreenMode() const override;
    bool TryEnterFullScreenMode() override;
    void ExitFullScreenMode() override;
    void TryConsolidate() override;

private:
    QWidget& window_;
};

} // namespace korvane::platform
