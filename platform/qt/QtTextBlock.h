#pragma once

#include "platform/Page.h"

namespace korvane::platform {

class QtStatusLabel;

// The status label, plain text whose accessible name is its text, so a screen
// reader reads what it says, and whose notification announces a result.
class QtTextBlock final : public TextBlock {
public:
    explicit QtTextBlock(QtStatusLabel& label);

    void SetText(const QString& text) override;
    QString GetText() const override;
    void Announce(const QString& text) override;

    QtStatusLabel& widget() const { return label_; }

private:
    QtStatusLabel& label_;
};

} // namespace korvane::platform
