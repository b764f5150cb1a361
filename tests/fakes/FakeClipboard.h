#pragma once

#include "platform/Clipboard.h"

#include <QString>

#include <vector>

namespace korvane::fakes {

// Records every text put on it. One thread only.
class FakeClipboard final : public platform::Clipboard {
public:
    void SetText(const QString& text) override;

    std::vector<QString> texts;
};

} // namespace korvane::fakes
