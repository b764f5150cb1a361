#pragma once

#include "platform/Page.h"

#include <deque>

namespace KeServices::Models {
class DeviceModels;
}

namespace korvane::ui {

class DeviceAnswers;
struct DeviceFinding;
class PageHistory;

// The device list as the list view reads it, in place: one row per record,
// titled with the display name (Name, or RealName when Name is empty) over
// the address, marked when the device did not answer the latest search, the
// rows the history remembers but that did not answer in this run under their
// own heading, with what the host found of it, and the user's note the
// history keeps.
class DeviceListSource final : public platform::ItemsSource {
public:
    DeviceListSource(const std::deque<KeServices::Models::DeviceModels>& devices, const DeviceAnswers& answers,
                     const std::deque<DeviceFinding>& findings);

    // Where the rows' notes come from; none shows none.
    void setHistory(const PageHistory* history) { history_ = history; }

    std::size_t Count() const override;
    platform::ListItem ItemAt(std::size_t index) const override;
    bool Sectioned() const override;

    static QString displayName(const KeServices::Models::DeviceModels& device);

private:
    const std::deque<KeServices::Models::DeviceModels>& devices_;
    const DeviceAnswers& answers_;
    const std::deque<DeviceFinding>& findings_;
    const PageHistory* history_ = nullptr;
};

} // namespace korvane::ui
