#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testbed {

struct ProcessOptions {
    // The child gets a pipe's write end as fd 3 and signals readiness by writing to it.
    bool readyPipe = false;
    // Written to the child's standard input, which is then closed.
    std::string input;
};

// A child process with its standard output and error captured. Killed and
// reaped on destruction unless it has ended already.
class Process {
public:
    // Throws std::system_error when the process cannot be started.
    Process(const std::vector<std::string>& argv, ProcessOptions options = {});
    ~Process();

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int pid() const;

    // True once the child has written to its ready pipe; false when it ended or the time ran out.
    bool waitReady(std::chrono::milliseconds timeout);

    // True once the child's standard output (or error) holds `text`, read
    // while it runs; false when it ended without it or the time ran out.
    enum class Channel { Output, Error };
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout, Channel channel = Channel::Output);

    // The exit status (128 + signal when killed), or nothing when it is still running after the timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);

    // Sends SIGKILL and reaps the child; returns its status.
    int kill();

    const std::string& standardOutput() const;
    const std::string& standardError() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Runs argv to its end (killed after the timeout) and tells how it went.
struct CommandResult {
    int status = -1;
    std::string output; // standard output
    std::string error;  // standard error
    bool ok() const { return status == 0; }
};
CommandResult runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::string& input = {});

} // namespace korvane::testbed
