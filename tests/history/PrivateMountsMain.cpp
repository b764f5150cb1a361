// The disk tests mount small file systems of their own: in a mount namespace
// of this process alone, so nothing they mount is seen outside it, even when
// the process dies before unmounting.
#include "tests/history/PrivateMounts.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

bool korvane::tests::privateMounts = false;

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    korvane::tests::privateMounts = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return RUN_ALL_TESTS();
}
