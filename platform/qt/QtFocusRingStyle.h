#pragma once

#include <QProxyStyle>

namespace korvane::platform {

// The desktop's style, with a focus ring that stays visible: a control that
// has the keyboard's focus gets a solid ring RingWidth pixels wide along its
// edge, in a colour that keeps MinimumFocusContrast against the window, and
// inside it a band of the window's colour that parts it from the control's
// face. (Styles draw theirs from Highlight, which a dark palette can leave at
// 1.8:1 against its window.)
class QtFocusRingStyle final : public QProxyStyle {
public:
    static constexpr int RingWidth = 2;
    static constexpr int EdgeWidth = RingWidth + 1; // with the band

    // Wraps the style named `key` (QStyleFactory's name); the desktop's default without one.
    explicit QtFocusRingStyle(const QString& key = {});

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

} // namespace korvane::platform
