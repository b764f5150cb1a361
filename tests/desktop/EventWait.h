#pragma once

#include <chrono>
#include <functional>

// Runs the Qt event loop until `done` holds or the timeout passes; tells
// whether it held.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
