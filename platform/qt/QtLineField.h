#pragma once

#include "platform/TextField.h"

#include <QMetaObject>

class QLineEdit;

namespace korvane::platform {

// A one-line field.
class QtLineField final : public TextField {
public:
    explicit QtLineField(QLineEdit& field);
    ~QtLineField() override;

    QtLineField(const QtLineField&) = delete;
    QtLineField& operator=(const QtLineField&) = delete;

    QString Text() const override;
    void SetText(const QString& text) override;
    void SetPlaceholder(const QString& text) override;
    void SetEnabled(bool enabled) override;
    void SetWhyOff(const QString& reason) override;
    void SetEdited(std::function<void()> handler) override;
    void SetEditingFinished(std::function<void()> handler) override;

private:
    QLineEdit& field_;
    QMetaObject::Connection edited_;
    QMetaObject::Connection finished_;
};

} // namespace korvane::platform
