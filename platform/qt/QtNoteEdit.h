#pragma once

#include <QPlainTextEdit>

namespace korvane::platform {

// The note's field: three lines where there is room, one on the smallest
// window, and longer notes scroll inside it. A plain text edit asks for a
// fixed 192 pixels, which pushed the fields below it out of a phone's window.
class QtNoteEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit QtNoteEdit(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int heightOfLines(int lines) const;
};

} // namespace korvane::platform
