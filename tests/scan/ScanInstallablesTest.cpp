// What korvane-scan ships besides its logic: a binary without the GUI
// libraries, its manual page, its systemd units and the atomic textfile
// writer. Nothing here runs the scanner itself.

#include "support/testbed/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace korvane::testbed;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("korvane-scan-test-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

TEST(ScanInstallables, BinaryLinksQtCoreButNoGuiLibrary)
{
    const CommandResult dynamic = runCommand({"readelf", "-d", KORVANE_SCAN}, 30s);
    ASSERT_EQ(dynamic.status, 0) << dynamic.error;
    EXPECT_NE(dynamic.output.find("[libQt6Core.so.6]"), std::string::npos) << dynamic.output;
    for (const char* library : {"libQt6Gui", "libQt6Widgets", "libQt6Network", "libQt6DBus", "libGL", "libX11"})
        EXPECT_EQ(dynamic.output.find(library), std::string::npos) << library << " linked:\n" << dynamic.output;
}

TEST(ScanInstallables, ManualPageHasNoWarnings)
{
    const CommandResult page = runCommand({"man", "--warnings", "-E", "UTF-8", "-l", KORVANE_SCAN_MANUAL}, 30s);
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.error, "");
    EXPECT_NE(page.output.find("EXIT STATUS"), std::string::npos);
}

TEST(ScanInstallables, SystemdUnitsVerify)
{
    TempDir dir;
    fs::create_directories(dir.path / "man" / "man1");
    fs::copy_file(KORVANE_SCAN_MANUAL, dir.path / "man" / "man1" / "korvane-scan.1");
    // The installed paths do not exist here: the built program and the source script stand in.
    const fs::path libexec = dir.path / "libexec";
    fs::create_directories(libexec / "korvane");
    fs::create_symlink(SCAN_TEXTFILE, libexec / "korvane" / "korvane-scan-textfile");
    std::string service = readFile(SCAN_SERVICE_TEMPLATE);
    for (const auto& [token, path] :
         {std::pair{std::string("@KORVANE_BINDIR@"), fs::path(KORVANE_SCAN).parent_path().string()},
          std::pair{std::string("@KORVANE_LIBEXECDIR@"), libexec.string()}})
        service.replace(service.find(token), token.size(), path);
    writeFile(dir.path / "korvane-scan.service", service);
    fs::copy_file(SCAN_TIMER, dir.path / "korvane-scan.timer");
    const CommandResult verify = runCommand({"env", "MANPATH=" + (dir.path / "man").string(), "systemd-analyze",
                                             "verify", (dir.path / "korvane-scan.service").string(),
                                             (dir.path / "korvane-scan.timer").string()},
                                            60s);
    EXPECT_EQ(verify.status, 0) << verify.error;
    EXPECT_EQ(verify.error, "") << "an unknown key or a missing file is only a warning";
    EXPECT_NE(service.find("/korvane/korvane-scan-textfile /var/lib/prometheus/node-exporter/korvane-scan.prom\n"),
              std::string::npos);
    EXPECT_NE(readFile(SCAN_TIMER).find("OnUnitActiveSec=5min"), std::string::npos);
}

TEST(ScanInstallables, TextfileIsReplacedWholeOrNotAtAll)
{
    const struct {
        int scanStatus;
        int status;
        std::string file; // afterwards
        const char* reason;
    } cases[] = {
        {0, 0, "scan\n", "devices found: published"},
        {1, 0, "scan\n", "no device answered: published too, with no device in it"},
        {2, 2, "old\n", "usage error: the previous scan stays"},
        {3, 3, "old\n", "could not scan: the previous scan stays"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        TempDir dir;
        const fs::path fake = dir.path / "fake-scan";
        // Prints its arguments and ends with the status asked for.
        writeFile(fake, "#!/bin/sh\necho scan\n[ \"$1 $2 $3\" = \"--format prometheus --timeout\" ] || echo bad\nexit "
                            + std::to_string(c.scanStatus) + "\n");
        fs::permissions(fake, fs::perms::owner_all);
        const fs::path file = dir.path / "korvane-scan.prom";
        writeFile(file, "old\n");
        const CommandResult run = runCommand(
            {"env", "KORVANE_SCAN=" + fake.string(), SCAN_TEXTFILE, file.string(), "--timeout", "1"}, 30s);
        EXPECT_EQ(run.status, c.status) << run.error;
        EXPECT_EQ(readFile(file), c.file);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2)
            << "no temporary file left beside it";
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_read, fs::perms::others_read)
            << "the exporter's user reads it";
    }
    const CommandResult usage = runCommand({SCAN_TEXTFILE}, 30s);
    EXPECT_EQ(usage.status, 2);
}

} // namespace
