#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace korvane::ui {

// The longest version text a build link may carry; anything longer is no version.
inline constexpr qsizetype MAX_VERSION_LENGTH = 64;

// The page scan: the version text of the first listed build of `appname`
// newer than `build`, or nothing. A version text is one to four
// dot-separated decimal numbers, at most MAX_VERSION_LENGTH characters once
// its underscores are dropped; a link whose text is anything else is skipped.
// Works on views of the page: no piece of it is copied.
std::optional<QString> findNewerBuild(QStringView page, QStringView appname, std::uint16_t build);

} // namespace korvane::ui
