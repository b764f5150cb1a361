#include "Receiver.h"

#include "services/common/ZelvoxaServices.h"
#include "services/models/DeviceRecordRules.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <sys/socket.h>

#include <cstdint>
#include <span>
#include <unordered_set>

namespace korvane::bench::reference {

Receiver::Receiver(int socket, ArrivalInbox& inbox, ConsoleChecks& checks)
    : socket_(socket), inbox_(inbox), checks_(checks), thread_([this] { run(); })
{
    thread_.detach();
}

void Receiver::run()
{
    using KeServices::Common::ZelvoxaServices;
    ::pthread_setname_np(::pthread_self(), "korvane-receive");
    const QString replyPrefix = QStringLiteral("ing:");
    std::unordered_set<in_addr_t> listed;
    int rows = 0;
    std::uint8_t buffer[2048];
    for (;;) {
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const auto got = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (got <= 0)
            continue;
        const auto payload = ZelvoxaServices::unpackageByte(std::span(buffer, static_cast<std::size_t>(got)));
        if (!payload)
            continue;
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(payload->data()),
                                               static_cast<qsizetype>(payload->size()));
        if (!text.startsWith(replyPrefix))
            continue;
        const QString name = text.mid(replyPrefix.size());
        if (!KeServices::Models::modelCode(name) || !listed.insert(sender.sin_addr.s_addr).second)
            continue;
        char address[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &sender.sin_addr, address, sizeof address);
        const auto record = KeServices::Models::deviceRecord(QString::fromLatin1(address), name);
        inbox_.add(NewRow{record.Name.isEmpty() ? record.RealName : record.Name, record.IP});
        checks_.check(sender.sin_addr, rows++);
    }
}

} // namespace korvane::bench::reference
