#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace korvane::platform {
class OneShotTimer;
class TextField;
class TimerFactory;
} // namespace korvane::platform

namespace korvane::ui {

// «Ghi chú» in the panel: shows the note the history holds for the selected
// device and saves what the user types, a moment after the typing stops,
// when the focus leaves the field, when another device is shown, and when
// this goes. Cut at the history's limit as typed. UI thread only.
class NoteEditing {
public:
    // Typing that pauses this long is saved.
    static constexpr std::chrono::milliseconds SAVE_DELAY{800};

    // `device` is the caller's key of the device the note was typed for.
    using Save = std::function<void(std::int64_t device, const QString& note)>;

    NoteEditing(platform::TextField& field, platform::TimerFactory& timers, Save save);
    ~NoteEditing();

    NoteEditing(const NoteEditing&) = delete;
    NoteEditing& operator=(const NoteEditing&) = delete;

    // The selected device and the note the history holds for it; none
    // disables the field. The same device again keeps what is being typed.
    void show(std::optional<std::int64_t> device, const QString& note);

    // Saves what is typed and not saved yet.
    void flush();

private:
    void edited();

    platform::TextField& field_;
    std::unique_ptr<platform::OneShotTimer> timer_;
    Save save_;
    std::optional<std::int64_t> device_;
    bool unsaved_ = false;
};

} // namespace korvane::ui
