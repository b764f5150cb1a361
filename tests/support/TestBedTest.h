#pragma once

#include "support/testbed/ScopedNamespace.h"
#include "support/testbed/TestBed.h"

#include <gtest/gtest.h>

#include <memory>

// A test on a namespace bed of its own, built before each test and torn down
// after it: one device host unless the fixture's constructor changes options_.
// With Thread::InApp the test's thread is in the app host's namespace from
// SetUp on, so the sockets and threads it makes are the app's.
//
// A fixture that does more in its SetUp calls this one's first and returns
// when bed_ is empty: the test was skipped, or failed under CI=true.
class TestBedTest : public ::testing::Test {
protected:
    enum class Thread { Outside, InApp };

    explicit TestBedTest(Thread thread = Thread::Outside);

    void SetUp() override;

    korvane::testbed::TestBedOptions options_;
    std::unique_ptr<korvane::testbed::TestBed> bed_;
    // Left before the bed goes; reset it earlier to leave earlier.
    std::unique_ptr<korvane::testbed::ScopedNamespace> inApp_;

private:
    Thread thread_;
};
