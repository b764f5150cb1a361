#pragma once

#include "platform/TextField.h"

#include <QObject>

class QPlainTextEdit;

namespace korvane::platform {

// A field of several lines. Tab leaves it, as it leaves every other field.
class QtNoteField final : public QObject, public TextField {
public:
    explicit QtNoteField(QPlainTextEdit& field);
    ~QtNoteField() override;

    QString Text() const override;
    void SetText(const QString& text) override;
    void SetPlaceholder(const QString& text) override;
    void SetEnabled(bool enabled) override;
    void SetWhyOff(const QString& reason) override;
    void SetEdited(std::function<void()> handler) override;
    void SetEditingFinished(std::function<void()> handler) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit& field_;
    std::function<void()> edited_;
    std::function<void()> finished_;
    bool settingText_ = false;
};

} // namespace korvane::platform
