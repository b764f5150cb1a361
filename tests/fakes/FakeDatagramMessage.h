#pragma once

#include "platform/DatagramSocket.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvane::fakes {

// A datagram as the socket would hand it over. No data means it cannot be read.
class FakeDatagramMessage final : public platform::DatagramMessage {
public:
    FakeDatagramMessage(QString remoteAddress, std::optional<std::vector<std::uint8_t>> data,
                        QString interfaceName = QStringLiteral("eth0"));

    QString RemoteAddress() const override;
    std::optional<std::span<const std::uint8_t>> ReadBytes() override;
    QString InterfaceName() const override;

    bool readCalled() const { return readCalled_; }

private:
    QString remoteAddress_;
    QString interfaceName_;
    std::optional<std::vector<std::uint8_t>> data_;
    bool readCalled_ = false;
};

} // namespace korvane::fakes
