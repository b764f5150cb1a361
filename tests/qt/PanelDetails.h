#pragma once

#include "platform/qt/QtDeviceDetails.h"

#include <QString>
#include <QWidget>

namespace korvane::qttest {

// What the panel's details show after `caption` in `window`, or nothing; the
// first line that starts with it (so «Địa chỉ» before «Địa chỉ MAC»).
inline QString panelDetail(const QWidget& window, const char* caption)
{
    const auto* details = window.findChild<platform::QtDeviceDetails*>(QStringLiteral("textDetails"));
    if (!details)
        return {};
    const QString start = QString::fromUtf8(caption) + u' ';
    for (const QString& line : details->lines())
        if (line.startsWith(start))
            return line.mid(start.size());
    return {};
}

} // namespace korvane::qttest
