#pragma once

#include "platform/Page.h"

class QLabel;

namespace korvane::platform {

// A label of plain text whose accessible name is its text, so a screen reader
// reads what it says.
class QtTextBlock final : public TextBlock {
public:
    explicit QtTextBlock(QLabel& label);

    void SetText(const QString& text) override;
    QString GetText() const override;

    QLabel& widget() const { return label_; }

private:
    QLabel& label_;
};

} // namespace korvane::platform
