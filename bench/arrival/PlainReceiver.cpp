// The yardstick for the window's cost per answer: one plain UDP socket that
// broadcasts the same discovery ping and receives the answers, with nothing
// done with them but counting. With --check-consoles it also asks each
// answering address for its console's status line, one at a time, as the
// window's checks do: the least that work costs in the bed, where the
// simulator's side of each connection is processed on the sender's CPU too.
// On SIGTERM it prints "answers: N", the datagrams other than its own ping
// it received, and ends.

#include "services/common/ZelvoxaServices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::atomic<unsigned> answers{0};

void tellAnswersAndEnd(int)
{
    char text[32] = "answers: ";
    std::size_t at = 9;
    char digits[16];
    int length = 0;
    for (unsigned value = answers.load(); length == 0 || value != 0; value /= 10)
        digits[length++] = static_cast<char>('0' + value % 10);
    while (length > 0)
        text[at++] = digits[--length];
    text[at++] = '\n';
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, text, at);
    ::_exit(0);
}

// Connects, sends one GET and reads up to the end of the status line.
void checkConsole(in_addr address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const timeval bound{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    sockaddr_in console{};
    console.sin_family = AF_INET;
    console.sin_port = htons(8080);
    console.sin_addr = address;
    static const char request[] = "GET / HTTP/1.1\r\nHost: device\r\nConnection: close\r\n\r\n";
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&console), sizeof console) == 0 &&
        ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) > 0) {
        char line[512];
        std::size_t read = 0;
        while (read < sizeof line) {
            const auto got = ::recv(fd, line + read, sizeof line - read, 0);
            if (got <= 0 || std::memchr(line + read, '\n', static_cast<std::size_t>(got)))
                break;
            read += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    const bool checkConsoles = argc > 1 && std::strcmp(argv[1], "--check-consoles") == 0;
    std::signal(SIGTERM, tellAnswersAndEnd);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(2689);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::perror("plain receiver: bind");
        return 1;
    }
    const auto frame = KeServices::Common::ZelvoxaServices::packagesByte(
        std::vector<std::uint8_t>{'z', 'e', 'l', 'v', 'o', 'x', 'a'});
    sockaddr_in everyone = local;
    everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    if (::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&everyone), sizeof everyone)
        < 0) {
        std::perror("plain receiver: sendto");
        return 1;
    }
    std::uint8_t buffer[2048];
    for (;;) {
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const auto got = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (got < 0)
            return 1;
        // The broadcast comes back to the socket that sent it.
        if (static_cast<std::size_t>(got) == frame.size() && std::memcmp(buffer, frame.data(), frame.size()) == 0)
            continue;
        answers.fetch_add(1, std::memory_order_relaxed);
        if (checkConsoles)
            checkConsole(sender.sin_addr);
    }
}
