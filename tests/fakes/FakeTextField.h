#pragma once

#include "platform/TextField.h"

namespace korvane::fakes {

// A field the test types into as the user would. One thread only.
class FakeTextField final : public platform::TextField {
public:
    QString Text() const override { return text; }
    void SetText(const QString& shown) override { text = shown; }
    void SetPlaceholder(const QString& shown) override { placeholder = shown; }
    void SetEnabled(bool on) override { enabled = on; }
    void SetWhyOff(const QString& reason) override { whyOff = reason; }
    void SetEdited(std::function<void()> handler) override { edited_ = std::move(handler); }
    void SetEditingFinished(std::function<void()> handler) override { finished_ = std::move(handler); }

    // Replaces the text and raises the edit, as a keystroke or a paste does.
    void type(const QString& typed);
    // The focus leaves.
    void leave();

    QString text;
    QString placeholder;
    bool enabled = true;
    QString whyOff;

private:
    std::function<void()> edited_;
    std::function<void()> finished_;
};

} // namespace korvane::fakes
