#pragma once

#include <QMetaObject>

#include <functional>

class QAbstractButton;

namespace korvane::platform {

// The one click handler of a button: setting replaces it, an empty one
// removes it, and it is removed when this goes.
class QtClickConnection {
public:
    QtClickConnection() = default;
    ~QtClickConnection();

    QtClickConnection(const QtClickConnection&) = delete;
    QtClickConnection& operator=(const QtClickConnection&) = delete;

    void set(QAbstractButton& button, std::function<void()> handler);

private:
    QMetaObject::Connection click_;
};

} // namespace korvane::platform
