#include "tests/support/TestBedTest.h"

#include "tests/support/TestBedGTest.h"

TestBedTest::TestBedTest(Thread thread) : thread_(thread)
{
    options_.deviceHosts = 1;
}

void TestBedTest::SetUp()
{
    KORVANE_TESTBED_OR_SKIP(bed_, options_);
    if (thread_ == Thread::InApp)
        inApp_ = std::make_unique<korvane::testbed::ScopedNamespace>(bed_->app().netns);
}
