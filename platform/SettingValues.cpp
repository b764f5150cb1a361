#include "platform/SettingValues.h"

#include <algorithm>

namespace korvane::platform {

bool isPeriodicSearchChoice(std::chrono::minutes every)
{
    return std::ranges::find(periodicSearchChoices, every) != periodicSearchChoices.end();
}

QString sortOrderText(SortOrder order)
{
    switch (order) {
    case SortOrder::Name:
        return QStringLiteral("name");
    case SortOrder::Address:
        return QStringLiteral("address");
    case SortOrder::Model:
        return QStringLiteral("model");
    case SortOrder::Interface:
        return QStringLiteral("interface");
    case SortOrder::Arrival:
        break;
    }
    return QStringLiteral("arrival");
}

std::optional<SortOrder> parseSortOrder(const QString& text)
{
    for (auto order : {SortOrder::Arrival, SortOrder::Name, SortOrder::Address, SortOrder::Model, SortOrder::Interface}) {
        if (text == sortOrderText(order))
            return order;
    }
    return std::nullopt;
}

QString periodicSearchText(std::chrono::minutes every)
{
    return QString::number(every.count());
}

std::optional<std::chrono::minutes> parsePeriodicSearch(const QString& text)
{
    // Digits only: toInt alone would take " 5" and "+5".
    if (text.isEmpty() || text.size() > 3 || !std::ranges::all_of(text, [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return std::nullopt;
    std::chrono::minutes every{text.toInt()};
    if (!isPeriodicSearchChoice(every))
        return std::nullopt;
    return every;
}

QString switchText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<bool> parseSwitch(const QString& text)
{
    if (text == switchText(true))
        return true;
    if (text == switchText(false))
        return false;
    return std::nullopt;
}

} // namespace korvane::platform
