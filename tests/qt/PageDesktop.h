#pragma once

#include "libs/INet.h"
#include "tests/fakes/FakeClipboard.h"
#include "tests/fakes/FakeHttpClients.h"
#include "tests/fakes/FakeLauncher.h"
#include "tests/fakes/FakeMessageDialogs.h"
#include "tests/fakes/FakePackage.h"
#include "tests/fakes/FakeWorkerPool.h"

namespace korvane::qttest {

// The desktop around the page, recording what the page asks of it. A fetch
// waits in the pool until the test runs it, and then fails.
struct PageDesktop {
    fakes::FakeLauncher launcher;
    fakes::FakeClipboard clipboard;
    fakes::FakeMessageDialogs dialogs;
    fakes::FakePackage package{QStringLiteral("korvane"), {1, 0, 0, 0}};
    fakes::FakeWorkerPool pool;
    fakes::FakeHttpClients http;
    KeLibs::INet net{pool, http};
};

} // namespace korvane::qttest
