#include "support/testbed/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace korvane::testbed {

namespace {

std::system_error systemError(const char* what)
{
    return std::system_error(errno, std::generic_category(), what);
}

// Pipe ends kept above the standard descriptors so that no dup2 in the child is a no-op.
struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe makePipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) < 0)
        throw systemError("pipe");
    Pipe pipe{::fcntl(ends[0], F_DUPFD_CLOEXEC, 10), ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10)};
    ::close(ends[0]);
    ::close(ends[1]);
    return pipe;
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int statusOf(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

} // namespace

struct Process::State {
    ~State()
    {
        if (!reaped) {
            ::kill(pid, SIGKILL);
            int raw = 0;
            ::waitpid(pid, &raw, 0);
        }
        for (int* fd : {&pidFd, &outFd, &errFd, &readyFd, &inFd})
            closeFd(*fd);
    }

    // Moves data through the pipes until `done` holds or the deadline passes.
    template <class Done>
    bool pump(std::chrono::steady_clock::time_point deadline, Done done)
    {
        for (;;) {
            if (done())
                return true;
            pollfd fds[5];
            int count = 0;
            for (int fd : {outFd, errFd, readyFd, pidFd}) {
                if (fd >= 0)
                    fds[count++] = {fd, POLLIN, 0};
            }
            if (inFd >= 0)
                fds[count++] = {inFd, POLLOUT, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return done();
            const int ready = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count()) + 1);
            if (ready < 0 && errno != EINTR)
                throw systemError("poll");
            for (int i = 0; i < count && ready > 0; ++i) {
                if (fds[i].revents == 0)
                    continue;
                const int fd = fds[i].fd;
                if (fd == inFd)
                    writeInput();
                else if (fd == pidFd)
                    reap();
                else
                    readFrom(fd);
            }
        }
    }

    void writeInput()
    {
        const ssize_t written = ::write(inFd, input.data() + inputDone, input.size() - inputDone);
        if (written > 0)
            inputDone += static_cast<std::size_t>(written);
        if (written < 0 || inputDone == input.size())
            closeFd(inFd);
    }

    void readFrom(int fd)
    {
        char chunk[4096];
        const ssize_t length = ::read(fd, chunk, sizeof chunk);
        if (fd == readyFd) {
            if (length > 0)
                isReady = true;
            closeFd(readyFd);
            return;
        }
        std::string& into = fd == outFd ? out : err;
        if (length > 0) {
            into.append(chunk, static_cast<std::size_t>(length));
            return;
        }
        if (length == 0 || errno != EINTR)
            closeFd(fd == outFd ? outFd : errFd);
    }

    void reap()
    {
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) != pid)
            return;
        reaped = true;
        status = statusOf(raw);
        closeFd(pidFd);
    }

    // Reads what the ended child left in its pipes.
    void drainOutput()
    {
        for (int* fd : {&outFd, &errFd}) {
            if (*fd < 0)
                continue;
            ::fcntl(*fd, F_SETFL, O_NONBLOCK);
            while (*fd >= 0) {
                char chunk[4096];
                const ssize_t length = ::read(*fd, chunk, sizeof chunk);
                if (length <= 0) {
                    closeFd(*fd);
                    break;
                }
                (fd == &outFd ? out : err).append(chunk, static_cast<std::size_t>(length));
            }
        }
    }

    pid_t pid = -1;
    int pidFd = -1;
    int outFd = -1;
    int errFd = -1;
    int readyFd = -1;
    int inFd = -1;
    std::string input;
    std::size_t inputDone = 0;
    std::string out;
    std::string err;
    bool isReady = false;
    bool reaped = false;
    int status = -1;
};

Process::Process(const std::vector<std::string>& argv, ProcessOptions options) : state_(std::make_shared<State>())
{
    Pipe in = makePipe();
    Pipe out = makePipe();
    Pipe err = makePipe();
    Pipe ready;
    if (options.readyPipe)
        ready = makePipe();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    if (options.readyPipe)
        posix_spawn_file_actions_adddup2(&actions, ready.write, 3);

    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (int* fd : {&in.read, &out.write, &err.write, &ready.write})
        closeFd(*fd);
    if (spawned != 0) {
        for (int* fd : {&in.write, &out.read, &err.read, &ready.read})
            closeFd(*fd);
        errno = spawned;
        throw systemError(("start " + argv[0]).c_str());
    }
    state_->pid = pid;
    state_->pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (state_->pidFd < 0)
        throw systemError("pidfd_open");
    state_->outFd = out.read;
    state_->errFd = err.read;
    state_->readyFd = ready.read;
    state_->input = std::move(options.input);
    state_->inFd = in.write;
    ::fcntl(state_->inFd, F_SETFL, O_NONBLOCK);
    if (state_->input.empty())
        closeFd(state_->inFd);
}

Process::~Process() = default;

int Process::pid() const
{
    return state_->pid;
}

bool Process::waitReady(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    return state_->pump(deadline, [&] { return state_->isReady || state_->readyFd < 0 || state_->reaped; })
        && state_->isReady;
}

bool Process::waitForOutput(const std::string& text, std::chrono::milliseconds timeout, Channel channel)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string& read = channel == Channel::Output ? state_->out : state_->err;
    const auto found = [&] { return read.find(text) != std::string::npos; };
    state_->pump(deadline, [&] { return found() || state_->reaped; });
    if (state_->reaped)
        state_->drainOutput();
    return found();
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!state_->pump(deadline, [&] { return state_->reaped; }))
        return std::nullopt;
    state_->drainOutput();
    return state_->status;
}

int Process::kill()
{
    if (!state_->reaped) {
        ::kill(state_->pid, SIGKILL);
        int raw = 0;
        ::waitpid(state_->pid, &raw, 0);
        state_->reaped = true;
        state_->status = statusOf(raw);
        closeFd(state_->pidFd);
        state_->drainOutput();
    }
    return state_->status;
}

const std::string& Process::standardOutput() const
{
    return state_->out;
}

const std::string& Process::standardError() const
{
    return state_->err;
}

CommandResult runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout, const std::string& input)
{
    ProcessOptions options;
    options.input = input;
    Process process(argv, options);
    CommandResult result;
    const auto status = process.wait(timeout);
    result.status = status ? *status : process.kill();
    result.output = process.standardOutput();
    result.error = process.standardError();
    return result;
}

} // namespace korvane::testbed
