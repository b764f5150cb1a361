// The real executable at start-up, in the namespace test bed: by its first
// ping it has loaded nothing of the HTTP stack, which waits for the first
// update check, and no network library at all (the single-instance socket is
// a plain Unix socket).

#include "support/testbed/NamespaceThread.h"
#include "tests/support/TestBedGTest.h"
#include "support/testbed/UdpProbe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <signal.h>

using namespace std::chrono_literals;
namespace testbed = korvane::testbed;

TEST(StartupE2ETest, TheFirstPingGoesOutBeforeAnyHttpLibraryIsLoaded)
{
    std::unique_ptr<testbed::TestBed> bed;
    testbed::TestBedOptions options;
    options.deviceHosts = 1;
    KORVANE_TESTBED_OR_SKIP(bed, options);
    testbed::NamespaceThread device(bed->device(0).netns);
    auto pings = device.call([] { return std::make_unique<testbed::UdpProbe>("0.0.0.0", 2689); });
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());

    auto& korvane = bed->spawn(bed->app().netns, {"env", "QT_QPA_PLATFORM=offscreen",
                                                  "XDG_RUNTIME_DIR=" + runtime.path().toStdString(),
                                                  KORVANE_EXECUTABLE});
    const auto ping = pings->receive(20s);
    ASSERT_TRUE(ping && ping->from == bed->app().address) << korvane.standardError();

    std::ifstream maps("/proc/" + std::to_string(korvane.pid()) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    ASSERT_NE(text.str().find("libQt6Widgets"), std::string::npos) << "the maps of the running korvane";
    for (const char* library : {"libcurl", "korvane-curl.so", "libssl", "libldap", "libQt6Network", "libkrb5"}) {
        SCOPED_TRACE(library);
        EXPECT_EQ(text.str().find(library), std::string::npos) << "loaded before the first update check";
    }
    const std::string executable = KORVANE_EXECUTABLE;
    const std::string module = executable.substr(0, executable.rfind('/') + 1) + KORVANE_CURL_MODULE_FROM_EXECUTABLE;
    EXPECT_TRUE(std::ifstream(module).good()) << module << ": where the first update check will load it from";

    ::kill(korvane.pid(), SIGTERM);
    EXPECT_EQ(korvane.wait(20s), std::optional<int>(0)) << korvane.standardError();
}
