#pragma once

#include <QString>

#include <functional>

namespace korvane::platform {

// A field the user types plain text into. UI thread only.
class TextField {
public:
    virtual ~TextField() = default;

    virtual QString Text() const = 0;
    // Raises nothing; a cursor inside the new text stays where it was.
    virtual void SetText(const QString& text) = 0;
    // Shown while the field is empty.
    virtual void SetPlaceholder(const QString& text) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // Why the field is off, as its tooltip and accessible description; empty clears both.
    virtual void SetWhyOff(const QString& reason) = 0;

    // Raised on each change the user makes. One handler each; setting replaces it.
    virtual void SetEdited(std::function<void()> handler) = 0;
    // Raised when the user is done: the focus leaves the field, or Enter in a one-line field.
    virtual void SetEditingFinished(std::function<void()> handler) = 0;
};

} // namespace korvane::platform
