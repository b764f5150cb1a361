#include "platform/qt/QtDeviceDetails.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace korvane::platform {

namespace {

// The captions the panel shows; the longest sets the value column.
const QString Captions[] = {
    QStringLiteral("Tên hiển thị"), QStringLiteral("Tên thiết bị"),   QStringLiteral("Địa chỉ"),
    QStringLiteral("Địa chỉ MAC"),  QStringLiteral("Nhà sản xuất"),   QStringLiteral("Giao diện mạng"),
    QStringLiteral("Trang quản trị"), QStringLiteral("Gỡ đường đi khi xong"),
};

constexpr int ColumnGap = 12;
constexpr int LineGap = 3;
// As much as the panel asks for before its details scroll: every line of a
// device outside the subnets with a long name fits on a large screen.
constexpr int MostLines = 14;
// What it keeps on the smallest window: one line and the scroll bar's arrows.
constexpr int FewestLines = 1;

} // namespace

QtDeviceDetails::QtDeviceDetails(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    // A caret the arrow keys move, so a screen reader reads the line it reaches.
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::StrongFocus);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    document()->setDocumentMargin(4);
}

void QtDeviceDetails::setLines(const QList<Line>& lines)
{
    if (lines == lines_)
        return;
    lines_ = lines;
    fill();
}

void QtDeviceDetails::fill()
{
    // Someone reading keeps their line when a value changes under them (a
    // console check that ends); a text not being read starts at its top.
    const int readLine = hasFocus() ? textCursor().blockNumber() : 0;
    const int column = captionColumn();
    const QFontMetricsF metrics(font());
    QTextCursor cursor(document());
    // One change for a screen reader, not one for each piece of text.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    bool first = true;
    for (const Line& line : lines_) {
        QTextBlockFormat block;
        block.setBottomMargin(LineGap);
        if (!line.caption.isEmpty()) {
            // A hanging indent: the value wraps under itself, right of the captions.
            block.setLeftMargin(column);
            block.setTextIndent(-column);
        }
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block, QTextCharFormat());
        first = false;
        if (!line.caption.isEmpty()) {
            cursor.insertText(line.caption, QTextCharFormat());
            // The space after the caption reaches to the value column: read as
            // one space, shown as a column.
            QTextCharFormat gap;
            gap.setFontWordSpacing(column - metrics.horizontalAdvance(line.caption + u' '));
            cursor.insertText(QStringLiteral(" "), gap);
        }
        cursor.insertText(line.value, QTextCharFormat());
    }
    cursor.endEditBlock();
    const QTextBlock line = document()->findBlockByNumber(std::min(readLine, document()->blockCount() - 1));
    QTextCursor caret(document());
    caret.setPosition(line.position());
    setTextCursor(caret);
    if (readLine == 0)
        verticalScrollBar()->setValue(0);
    laidOutHeight_ = -1;
    updateGeometry();
}

QStringList QtDeviceDetails::lines() const
{
    QStringList read;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        read << block.text();
    return read;
}

int QtDeviceDetails::captionColumn() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& caption : Captions)
        widest = std::max(widest, metrics.horizontalAdvance(caption));
    return widest + ColumnGap;
}

QSize QtDeviceDetails::sizeHint() const
{
    const int line = fontMetrics().lineSpacing() + LineGap;
    const int content = static_cast<int>(document()->size().height());
    const int height = std::clamp(content, FewestLines * line, MostLines * line) + 2 * frameWidth();
    return {captionColumn() + 12 * fontMetrics().averageCharWidth(), height};
}

QSize QtDeviceDetails::minimumSizeHint() const
{
    const int line = fontMetrics().lineSpacing() + LineGap;
    const int margins = 2 * static_cast<int>(document()->documentMargin());
    return {captionColumn() + 4 * fontMetrics().averageCharWidth(),
            FewestLines * line + margins + 2 * frameWidth()};
}

void QtDeviceDetails::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // Rewrapped at the new width, the lines may need another height.
    const int height = static_cast<int>(document()->size().height());
    if (height != laidOutHeight_) {
        laidOutHeight_ = height;
        updateGeometry();
    }
}

void QtDeviceDetails::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    // The caption column follows the font.
    if (event->type() == QEvent::FontChange)
        fill();
}

} // namespace korvane::platform
