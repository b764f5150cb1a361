#pragma once

#include <QColor>
#include <QPalette>

#include <initializer_list>

namespace korvane::platform {

// Text needs at least this contrast against its background to stay readable
// (the WCAG 2 level for normal-size text).
inline constexpr double MinimumTextContrast = 4.5;

// A focus ring needs at least this contrast against what it is drawn beside
// (the WCAG 2 level for parts of controls).
inline constexpr double MinimumFocusContrast = 3.0;

// The WCAG 2 contrast ratio of two colours, from 1 (same) to 21 (black on
// white). A translucent foreground counts as drawn over the background.
double contrastRatio(const QColor& foreground, const QColor& background);

// The colour of a list row's second line: the palette's PlaceholderText where
// it keeps MinimumTextContrast against both Base and AlternateBase, otherwise
// Text blended toward those backgrounds only as far as that contrast allows.
QColor secondaryTextColour(const QPalette& palette, QPalette::ColorGroup group);

// A dimmer line than secondaryTextColour (for a row that is out of date): Text
// blended as far toward both row backgrounds as MinimumTextContrast allows.
QColor faintTextColour(const QPalette& palette, QPalette::ColorGroup group);

// The colour of a focus ring drawn beside each of `surroundings`: the
// palette's `preferred` colour where it keeps MinimumFocusContrast against
// every one, otherwise that colour moved toward white or black, whichever
// gets there sooner, only as far as needed.
QColor focusRingColour(const QPalette& palette, QPalette::ColorGroup group,
                       std::initializer_list<QPalette::ColorRole> surroundings,
                       QPalette::ColorRole preferred = QPalette::Highlight);

} // namespace korvane::platform
