// What korvane-scan ships besides its logic: a binary without the GUI
// libraries, its manual page, its systemd units and the atomic textfile
// writer. Nothing here runs the scanner itself.

#include "support/testbed/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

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

// A folder only its owner may write to, whatever the umask: the textfile
// writer refuses any other.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("korvane-scan-test-" + std::to_string(::getpid()));
    TempDir()
    {
        fs::create_directories(path);
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                  | fs::perms::others_read | fs::perms::others_exec);
    }
    ~TempDir() { fs::remove_all(path); }
};

// A stand-in for korvane-scan: prints "scan" and, unless the writer put
// "--format prometheus" first, "bad"; leaves a mark that it ran; ends with `status`.
fs::path fakeScan(const TempDir& dir, int status)
{
    const fs::path fake = dir.path / "fake-scan";
    writeFile(fake, "#!/bin/sh\necho scan\n[ \"$1 $2\" = \"--format prometheus\" ] || echo bad\n: >" + dir.path.string()
                        + "/ran\nexit " + std::to_string(status) + "\n");
    fs::permissions(fake, fs::perms::owner_all);
    return fake;
}

std::size_t entries(const fs::path& directory)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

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
        {4, 4, "old\n", "the scan could not be written (a full disk): the previous scan stays"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        TempDir dir;
        const fs::path fake = fakeScan(dir, c.scanStatus);
        const fs::path file = dir.path / "korvane-scan.prom";
        writeFile(file, "old\n");
        // Whatever the caller's umask, the exporter's user reads the file.
        const CommandResult run = runCommand({"sh", "-c", "umask 077; exec \"$@\"", "sh", "env",
                                              "KORVANE_SCAN=" + fake.string(), SCAN_TEXTFILE, file.string(),
                                              "--timeout", "1"},
                                             30s);
        EXPECT_EQ(run.status, c.status) << run.error;
        EXPECT_EQ(readFile(file), c.file);
        EXPECT_EQ(entries(dir.path), 3u) << "no temporary file left beside it and the fake";
        EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write
                      | fs::perms::group_read | fs::perms::others_read)
            << "0644: the exporter's user reads it";
    }
    const CommandResult usage = runCommand({SCAN_TEXTFILE}, 30s);
    EXPECT_EQ(usage.status, 2);
}

TEST(ScanInstallables, TextfileRefusesOptionsThatChangeWhatTheFileHolds)
{
    const struct {
        std::vector<std::string> options;
        std::string said;
        const char* reason;
    } cases[] = {
        {{"--format", "json"}, "--format: the file is always in the prometheus format", "JSON under .prom"},
        {{"--timeout", "1", "--format=csv"}, "--format=csv: the file is always in the prometheus format",
         "the inline form, after another option"},
        {{"--format", "prometheus"}, "--format: the file is always in the prometheus format",
         "even the format it writes: one way to call it"},
        {{"--watch"}, "--watch: the file holds one scan", "a watch would never publish"},
        {{"--help"}, "--help: the file holds one scan", "the help text under .prom"},
        {{"--version"}, "--version: the file holds one scan", "the version under .prom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        TempDir dir;
        const fs::path fake = fakeScan(dir, 0);
        const fs::path file = dir.path / "korvane-scan.prom";
        writeFile(file, "old\n");
        std::vector<std::string> argv{"env", "KORVANE_SCAN=" + fake.string(), SCAN_TEXTFILE, file.string()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const CommandResult run = runCommand(argv, 30s);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.error.rfind("korvane-scan-textfile: " + c.said, 0), 0u) << run.error;
        EXPECT_EQ(readFile(file), "old\n");
        EXPECT_FALSE(fs::exists(dir.path / "ran")) << "the scan did not run";
    }
}

TEST(ScanInstallables, TextfileRefusesAFolderAnotherUserMayWrite)
{
    constexpr auto everyone = fs::perms::all;
    constexpr auto usual = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
        | fs::perms::others_read | fs::perms::others_exec;
    const struct {
        fs::perms mode;
        bool otherOwner; // the folder given to nobody (root only)
        std::string said;
        const char* reason;
    } cases[] = {
        {everyone, false, "other users may write to this folder", "world-writable"},
        {everyone | fs::perms::sticky_bit, false, "other users may write to this folder",
         "sticky as /tmp: others still plant links or files under names to come"},
        {usual | fs::perms::group_write, false, "other users may write to this folder", "group-writable"},
        {usual, true, "the folder belongs to another user, who may write to it", "another user's folder: its owner may write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        if (c.otherOwner && ::geteuid() != 0) {
            std::cout << "skipped without root: " << c.reason << "\n";
            continue;
        }
        TempDir dir;
        const fs::path fake = fakeScan(dir, 0);
        const fs::path folder = dir.path / "collector";
        fs::create_directory(folder);
        const fs::path file = folder / "korvane-scan.prom";
        writeFile(file, "old\n");
        fs::permissions(folder, c.mode);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        const CommandResult run =
            runCommand({"env", "KORVANE_SCAN=" + fake.string(), SCAN_TEXTFILE, file.string()}, 30s);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.error, "korvane-scan-textfile: " + folder.string() + ": " + c.said + "; refusing to write "
                      + file.string() + " there\n");
        EXPECT_EQ(readFile(file), "old\n");
        EXPECT_EQ(entries(folder), 1u) << "nothing written beside it";
        EXPECT_FALSE(fs::exists(dir.path / "ran"));
    }
}

} // namespace
