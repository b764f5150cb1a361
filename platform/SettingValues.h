#pragma once

#include "platform/Settings.h"

#include <QString>

#include <array>
#include <chrono>
#include <optional>

// How each setting is written as text, and which texts are valid.
namespace korvane::platform {

inline constexpr std::array<std::chrono::minutes, 4> periodicSearchChoices{
    std::chrono::minutes{0}, std::chrono::minutes{1}, std::chrono::minutes{5}, std::chrono::minutes{15}};

bool isPeriodicSearchChoice(std::chrono::minutes every);

QString sortOrderText(SortOrder order);
std::optional<SortOrder> parseSortOrder(const QString& text);

QString periodicSearchText(std::chrono::minutes every);
std::optional<std::chrono::minutes> parsePeriodicSearch(const QString& text);

QString switchText(bool on);
std::optional<bool> parseSwitch(const QString& text);

} // namespace korvane::platform
