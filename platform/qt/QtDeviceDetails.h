#pragma once

#include <QList>
#include <QString>
#include <QTextEdit>

namespace korvane::platform {

// The selected device's details as one read-only text that Tab reaches and
// the arrow keys read: each detail a line of its own, its caption first, so a
// screen reader speaks a line as «Địa chỉ MAC 00:d0:ef:12:34:56». Captions
// stand in a column of their own and a long value wraps under its value. The
// text asks for the height of its lines and scrolls inside itself when the
// window gives it less, so it never pushes the controls below it away.
// Values are inserted as plain text, never read as markup.
class QtDeviceDetails final : public QTextEdit {
    Q_OBJECT
public:
    struct Line {
        QString caption; // empty: the value is a sentence of its own across the width
        QString value;

        friend bool operator==(const Line&, const Line&) = default;
    };

    explicit QtDeviceDetails(QWidget* parent = nullptr);

    // Replaces the lines. The caret goes back to the first, but stays on its
    // line while the text has the focus; the same lines again change nothing.
    void setLines(const QList<Line>& lines);
    // Each line as it is read: the caption, a space, the value.
    QStringList lines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fill();
    int captionColumn() const;

    QList<Line> lines_;
    int laidOutHeight_ = -1;
};

} // namespace korvane::platform
