#include "platform/qt/QtTextContrast.h"

#include <algorithm>
#include <cmath>

namespace korvane::platform {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// Rounded to 8 bits a channel, as the row is painted, so the contrast checked
// is the contrast drawn.
QColor mix(const QColor& from, const QColor& to, double weight)
{
    const auto channel = [weight](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * weight)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

QColor over(const QColor& foreground, const QColor& background)
{
    return mix(background, foreground, foreground.alphaF());
}

double worstContrast(const QColor& colour, const QPalette& palette, QPalette::ColorGroup group)
{
    return std::min(contrastRatio(colour, palette.color(group, QPalette::Base)),
                    contrastRatio(colour, palette.color(group, QPalette::AlternateBase)));
}

} // namespace

double contrastRatio(const QColor& foreground, const QColor& background)
{
    const QColor opaque = background.toRgb();
    const double a = luminance(over(foreground.toRgb(), opaque));
    const double b = luminance(opaque);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor secondaryTextColour(const QPalette& palette, QPalette::ColorGroup group)
{
    const QColor placeholder = palette.color(group, QPalette::PlaceholderText);
    if (worstContrast(placeholder, palette, group) >= MinimumTextContrast)
        return placeholder;
    return faintTextColour(palette, group);
}

QColor faintTextColour(const QPalette& palette, QPalette::ColorGroup group)
{
    const QColor text = palette.color(group, QPalette::Text).toRgb();
    const QColor rows = mix(palette.color(group, QPalette::Base).toRgb(),
                            palette.color(group, QPalette::AlternateBase).toRgb(), 0.5);
    // A palette whose own text is hard to read gets no dimmer line.
    if (worstContrast(text, palette, group) < MinimumTextContrast)
        return text;
    double readable = 0.0;
    double unreadable = 1.0;
    for (int step = 0; step < 16; ++step) {
        const double weight = (readable + unreadable) / 2;
        if (worstContrast(mix(text, rows, weight), palette, group) >= MinimumTextContrast)
            readable = weight;
        else
            unreadable = weight;
    }
    return mix(text, rows, readable);
}

QColor focusRingColour(const QPalette& palette, QPalette::ColorGroup group,
                       std::initializer_list<QPalette::ColorRole> surroundings, QPalette::ColorRole preferred)
{
    const auto worst = [&](const QColor& colour) {
        double lowest = 21.0;
        for (const QPalette::ColorRole role : surroundings)
            lowest = std::min(lowest, contrastRatio(colour, palette.color(group, role)));
        return lowest;
    };
    const QColor start = palette.color(group, preferred).toRgb();
    if (worst(start) >= MinimumFocusContrast)
        return start;
    constexpr int Steps = 64;
    QColor best = start;
    for (int step = 1; step <= Steps; ++step) {
        const double weight = static_cast<double>(step) / Steps;
        for (const QColor& end : {QColor(Qt::white), QColor(Qt::black)}) {
            const QColor candidate = mix(start, end, weight);
            if (worst(candidate) >= MinimumFocusContrast)
                return candidate;
            if (worst(candidate) > worst(best))
                best = candidate;
        }
    }
    // Surroundings far apart in lightness: the ring that stands out most.
    return best;
}

} // namespace korvane::platform
