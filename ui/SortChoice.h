#pragma once

namespace korvane::platform {
class ChoiceBox;
class Settings;
} // namespace korvane::platform

namespace korvane::ui {

// The sort choice above the list starts at the stored order and stores each
// pick. Its choices stand in the order of platform::SortOrder. UI thread only.
class SortChoice {
public:
    SortChoice(platform::ChoiceBox& box, platform::Settings& settings);
    ~SortChoice();

    SortChoice(const SortChoice&) = delete;
    SortChoice& operator=(const SortChoice&) = delete;

private:
    platform::ChoiceBox& box_;
};

} // namespace korvane::ui
