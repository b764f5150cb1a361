#pragma once

namespace korvane::tests {

// Whether main() put this process in a mount namespace of its own.
extern bool privateMounts;

} // namespace korvane::tests
