#pragma once

#include <string>

namespace korvane::testbed {

// Moves the calling thread into a named network namespace and back on
// destruction. Sockets made meanwhile, and threads started meanwhile, stay in
// that namespace.
class ScopedNamespace {
public:
    // Throws std::system_error when the namespace cannot be entered.
    explicit ScopedNamespace(const std::string& netns);
    ~ScopedNamespace();

    ScopedNamespace(const ScopedNamespace&) = delete;
    ScopedNamespace& operator=(const ScopedNamespace&) = delete;

private:
    int home_ = -1;
};

} // namespace korvane::testbed
