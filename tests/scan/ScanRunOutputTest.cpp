// What korvane-scan does when its standard output takes part of a scan or
// none of it: a stream that fails after a given number of bytes stands in
// for a full disk. The scan pings through fakes and nobody answers, so the
// Prometheus format writes its whole text at the end.

#include "app/scan/ScanRun.h"

#include "platform/EventLoopDispatcher.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeNetworkInformation.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

using namespace korvane;

namespace {

// A stream that keeps `room` bytes and then fails every write with `error`.
struct FailingOutput {
    std::size_t room;
    int error;
    std::string kept;

    std::FILE* open()
    {
        cookie_io_functions_t functions{};
        functions.write = [](void* cookie, const char* bytes, std::size_t size) -> ssize_t {
            auto& output = *static_cast<FailingOutput*>(cookie);
            const std::size_t taken = std::min(size, output.room - output.kept.size());
            output.kept.append(bytes, taken);
            if (taken == size)
                return static_cast<ssize_t>(size);
            errno = output.error;
            return taken > 0 ? static_cast<ssize_t>(taken) : -1;
        };
        return ::fopencookie(this, "w", functions);
    }
};

struct Ended {
    int status;
    std::string error; // standard error
};

Ended scanInto(FailingOutput& output)
{
    std::FILE* out = output.open();
    std::FILE* err = std::tmpfile();
    scan::ScanOptions options;
    options.timeoutSeconds = 0.1;
    options.format = scan::OutputFormat::Prometheus;
    int status = -1;
    {
        platform::EventLoopDispatcher dispatcher;
        scan::ScanRun run(options, dispatcher, {out, err, false});
        auto network = std::make_shared<fakes::FakeNetworkInformation>();
        network->publish();
        status = run.exec(std::make_unique<fakes::FakeDatagramSocket>(), network);
    }
    std::fclose(out);
    std::string error(4096, '\0');
    std::rewind(err);
    error.resize(std::fread(error.data(), 1, error.size(), err));
    std::fclose(err);
    return {status, error};
}

TEST(ScanRunOutput, AnOutputThatFailsEndsWithFourAndSaysWhyOnce)
{
    const struct {
        std::size_t room;
        int error;
        int status;
        std::string said; // on standard error, after the line that no device answered, if it did
        const char* reason;
    } cases[] = {
        {0, ENOSPC, 4, "korvane-scan: could not write the output: No space left on device\n",
         "a full disk takes nothing"},
        {100, EIO, 4, "korvane-scan: could not write the output: Input/output error\n",
         "cut off after 100 bytes: a part is no scan"},
        {1 << 20, 0, 1, "korvane-scan: no device answered within 0.1 s\n", "room for all: the usual end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        FailingOutput output{c.room, c.error, {}};
        const Ended run = scanInto(output);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.error, c.said);
        if (c.status == 1) {
            EXPECT_NE(output.kept.find("korvane_scan_devices 0\n"), std::string::npos) << output.kept;
        }
    }
}

} // namespace
