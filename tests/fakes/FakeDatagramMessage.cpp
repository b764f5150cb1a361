#include "tests/fakes/FakeDatagramMessage.h"

#include <utility>

namespace korvane::fakes {

FakeDatagramMessage::FakeDatagramMessage(QString remoteAddress, std::optional<std::vector<std::uint8_t>> data,
                                         QString interfaceName)
    : remoteAddress_(std::move(remoteAddress)), interfaceName_(std::move(interfaceName)), data_(std::move(data))
{
}

QString FakeDatagramMessage::InterfaceName() const
{
    return interfaceName_;
}

QString FakeDatagramMessage::RemoteAddress() const
{
    return remoteAddress_;
}

std::optional<std::span<const std::uint8_t>> FakeDatagramMessage::ReadBytes()
{
    readCalled_ = true;
    if (!data_)
        return std::nullopt;
    return std::span<const std::uint8_t>(*data_);
}

} // namespace korvane::fakes
