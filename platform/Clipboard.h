#pragma once

class QString;

namespace korvane::platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Offers the text to other programs as the desktop's clipboard content.
    virtual void SetText(const QString& text) = 0;
};

} // namespace korvane::platform
