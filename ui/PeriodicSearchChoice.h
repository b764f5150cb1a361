#pragma once

namespace korvane::platform {
class ChoiceBox;
class Settings;
} // namespace korvane::platform

namespace korvane::ui {

class PeriodicSearch;

// «Tự tìm lại mỗi»: the stored interval drives the periodic search from the
// start, and each pick is stored and takes effect at once. Its choices stand
// in the order of platform::periodicSearchChoices. UI thread only.
class PeriodicSearchChoice {
public:
    PeriodicSearchChoice(platform::ChoiceBox& box, platform::Settings& settings, PeriodicSearch& search);
    ~PeriodicSearchChoice();

    PeriodicSearchChoice(const PeriodicSearchChoice&) = delete;
    PeriodicSearchChoice& operator=(const PeriodicSearchChoice&) = delete;

private:
    platform::ChoiceBox& box_;
};

} // namespace korvane::ui
