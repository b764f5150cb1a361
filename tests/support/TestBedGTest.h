#pragma once

#include "support/testbed/TestBed.h"

#include <gtest/gtest.h>

// Assigns a new bed to `target` (a std::unique_ptr<TestBed>), or skips the
// test with the reason, or fails it under CI=true. Use in a test body or SetUp.
#define KORVANE_TESTBED_OR_SKIP(target, options)                                                                      \
    do {                                                                                                               \
        auto korvaneBed = ::korvane::testbed::createForTest(options);                                                  \
        if (!korvaneBed.bed) {                                                                                         \
            if (korvaneBed.required)                                                                                   \
                FAIL() << "CI=true needs the network namespace test bed: " << korvaneBed.reason;                      \
            GTEST_SKIP() << "network namespace test bed unavailable: " << korvaneBed.reason;                          \
        }                                                                                                              \
        (target) = std::move(korvaneBed.bed);                                                                          \
    } while (false)
