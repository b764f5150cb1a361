#pragma once

#include "support/testbed/TestBed.h"

#include <chrono>
#include <string>
#include <vector>

// Starts zelvoxa-device in `netns` with `arguments` and waits until it
// listens. One that does not within `timeout` fails the test, with what it
// wrote to standard error.
korvane::testbed::Process& startDeviceSimulator(korvane::testbed::TestBed& bed, const std::string& netns,
                                                std::vector<std::string> arguments,
                                                std::chrono::milliseconds timeout = std::chrono::seconds(10));
