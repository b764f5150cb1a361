#pragma once

#include <string>

namespace korvane::bench {

// Moves the calling thread into a network namespace of its own, with loopback
// up, a default route on it (so the host has a connection profile) and
// `extraAddresses` more addresses 10.77.0.1.. on it. Call it before any other
// thread starts so that every later thread is born inside. Needs root.
// Returns what failed, or an empty text.
std::string enterPrivateNetwork(int extraAddresses);

} // namespace korvane::bench
