// The yardstick for the window's cost per answer: one plain UDP socket that
// broadcasts the same discovery ping and receives the answers, with nothing
// done with them but counting. Runs until killed; prints nothing.

#include "services/common/ZelvoxaServices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main()
{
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
    for (;;)
        if (::recv(fd, buffer, sizeof buffer, 0) < 0)
            return 1;
}
