#include "tests/support/DeviceSimulator.h"

#include <gtest/gtest.h>

korvane::testbed::Process& startDeviceSimulator(korvane::testbed::TestBed& bed, const std::string& netns,
                                                std::vector<std::string> arguments, std::chrono::milliseconds timeout)
{
    arguments.insert(arguments.begin(), ZELVOXA_DEVICE);
    arguments.insert(arguments.end(), {"--ready-fd", "3"});
    korvane::testbed::ProcessOptions ready;
    ready.readyPipe = true;
    korvane::testbed::Process& simulator = bed.spawn(netns, arguments, ready);
    EXPECT_TRUE(simulator.waitReady(timeout)) << simulator.standardError();
    return simulator;
}
