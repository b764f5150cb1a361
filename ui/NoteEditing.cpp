#include "ui/NoteEditing.h"

#include "platform/NoteText.h"
#include "platform/TextField.h"
#include "platform/Timer.h"

#include <utility>

namespace korvane::ui {

NoteEditing::NoteEditing(platform::TextField& field, platform::TimerFactory& timers, Save save)
    : field_(field), timer_(timers.CreateTimer()), save_(std::move(save))
{
    field_.SetEnabled(false);
    field_.SetEdited([this] { edited(); });
    field_.SetEditingFinished([this] { flush(); });
}

NoteEditing::~NoteEditing()
{
    field_.SetEdited({});
    field_.SetEditingFinished({});
    flush();
}

void NoteEditing::show(std::optional<std::int64_t> device, const QString& note)
{
    if (device && device == device_)
        return;
    flush();
    device_ = device;
    field_.SetText(device ? note : QString());
    field_.SetEnabled(device.has_value());
}

void NoteEditing::edited()
{
    if (!device_)
        return;
    // A paste beyond the limit shows what is kept.
    const QString text = field_.Text();
    const QString kept = platform::noteWithinLimit(text);
    if (kept.size() != text.size())
        field_.SetText(kept);
    unsaved_ = true;
    timer_->Start(SAVE_DELAY, [this] { flush(); });
}

void NoteEditing::flush()
{
    timer_->Stop();
    if (!std::exchange(unsaved_, false) || !device_)
        return;
    save_(*device_, platform::noteWithinLimit(field_.Text()));
}

} // namespace korvane::ui
