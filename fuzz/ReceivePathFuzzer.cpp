// Raw bytes through the whole receive path of the discovery service: frame
// check, payload, decode, prefix, event. Checks every outcome against the
// frame layout, and the build-then-read property of the frame operations.

#include "services/common/ZelvoxaServices.h"

#include "tests/fakes/FakeDatagramMessage.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeNetworkInformation.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

using KeServices::Common::ZelvoxaServices;
using korvane::fakes::FakeDatagramMessage;
using korvane::fakes::FakeDatagramSocket;
using korvane::fakes::FakeNetworkInformation;
using korvane::platform::HostName;
using korvane::platform::NetworkConnectivityLevel;

namespace {

using Bytes = std::vector<std::uint8_t>;

const QString deviceAddress = QStringLiteral("10.0.0.7");
const QString ownAddress = QStringLiteral("10.0.0.5");

void check(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "receive path fuzzer: %s\n", what);
    std::abort();
}

struct Event {
    QString ip;
    QString name;
};

struct Rig {
    Rig()
    {
        auto fake = std::make_unique<FakeDatagramSocket>();
        socket = fake.get();
        auto network = std::make_shared<FakeNetworkInformation>(
            NetworkConnectivityLevel::LocalAccess, std::vector<HostName>{{"fuzz-host", false}, {ownAddress, true}});
        service = std::make_unique<ZelvoxaServices>(std::move(fake), network);
        service->add_DeviceFound([this](const QString& ip, const QString& name) { events.push_back({ip, name}); });
    }

    FakeDatagramSocket* socket = nullptr;
    std::unique_ptr<ZelvoxaServices> service;
    std::vector<Event> events;
};

// The payload as the frame layout defines it, worked out from the bytes alone.
std::optional<std::span<const std::uint8_t>> expectedPayload(std::span<const std::uint8_t> datagram)
{
    if (datagram.size() < 6 || datagram[0] != 0x79 || datagram[1] != 0x01 || datagram[2] != 0x00)
        return std::nullopt;
    const std::size_t length = datagram[3] + 256u * datagram[4];
    if (datagram.size() < 6 + length)
        return std::nullopt;
    return datagram.subspan(6, length);
}

bool startsWithPrefix(std::span<const std::uint8_t> payload)
{
    return payload.size() >= 4 && payload[0] == 'i' && payload[1] == 'n' && payload[2] == 'g' && payload[3] == ':';
}

void checkFrameOperations(std::span<const std::uint8_t> datagram)
{
    const bool header = datagram.size() >= 3 && datagram[0] == 0x79 && datagram[1] == 0x01 && datagram[2] == 0x00;
    check(ZelvoxaServices::detectProtocol(datagram) == header, "detectProtocol disagrees with the header");
    const std::int32_t length = ZelvoxaServices::getLenght(datagram);
    const std::int32_t field = header && datagram.size() >= 5 ? datagram[3] + 256 * datagram[4] : 0;
    check(length == field, "getLenght disagrees with the length field");
    const auto payload = ZelvoxaServices::unpackageByte(datagram);
    const auto expected = expectedPayload(datagram);
    check(payload.has_value() == expected.has_value(), "unpackageByte accepts the wrong frames");
    if (payload)
        check(std::equal(payload->begin(), payload->end(), expected->begin(), expected->end()),
              "unpackageByte returns the wrong bytes");
}

void checkDelivery(Rig& rig, std::span<const std::uint8_t> datagram)
{
    // A buffer of exactly the datagram's size, so any read past it is caught.
    rig.events.clear();
    FakeDatagramMessage message(deviceAddress, Bytes(datagram.begin(), datagram.end()));
    rig.socket->deliver(message);

    const auto payload = expectedPayload(datagram);
    if (!payload || !startsWithPrefix(*payload)) {
        check(rig.events.empty(), "an event for a datagram that is no reply");
        return;
    }
    check(rig.events.size() == 1, "a reply raised no single event");
    check(rig.events[0].ip == deviceAddress, "the event carries the wrong address");
    const auto name = payload->subspan(4);
    const QByteArrayView nameBytes(name.data(), static_cast<qsizetype>(name.size()));
    if (nameBytes.isValidUtf8())
        check(rig.events[0].name.toUtf8() == nameBytes, "a valid UTF-8 name did not survive whole");
    else
        check(rig.events[0].name.contains(QChar(0xFFFD)), "an invalid UTF-8 name shows no replacement");
}

void checkOwnSenderIsNotRead(Rig& rig, std::span<const std::uint8_t> datagram)
{
    rig.events.clear();
    FakeDatagramMessage message(ownAddress, Bytes(datagram.begin(), datagram.end()));
    rig.socket->deliver(message);
    check(!message.readCalled(), "the data of an own datagram was read");
    check(rig.events.empty(), "an event for an own datagram");
}

void checkRoundTrip(std::span<const std::uint8_t> payload)
{
    if (payload.size() > 0xFFFF)
        return; // longer payloads are outside the format
    const Bytes frame = ZelvoxaServices::packagesByte(payload);
    check(frame.size() == payload.size() + 6, "a built frame is not N + 6 bytes");
    check(frame[0] == 0x79 && frame[1] == 0x01 && frame[2] == 0x00, "a built frame has the wrong header");
    check(frame[3] + 256u * frame[4] == payload.size(), "a built frame has the wrong length");
    check(std::equal(payload.begin(), payload.end(), frame.begin() + 5), "a built frame moved the payload");
    check(frame.back() == 0x00, "a built frame lacks its closing zero");

    const auto read = ZelvoxaServices::unpackageByte(frame);
    check(read.has_value(), "a built frame does not read back");
    check(read->size() == payload.size(), "a read-back payload has the wrong size");
    if (payload.empty())
        return;
    check(std::equal(payload.begin() + 1, payload.end(), read->begin()), "a read-back payload is not shifted by one");
    check(read->back() == 0x00, "a read-back payload does not end with the closing zero");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Rig rig;
    const std::span<const std::uint8_t> input(data, size);
    checkFrameOperations(input);
    checkDelivery(rig, input);
    checkOwnSenderIsNotRead(rig, input);
    checkRoundTrip(input);
    // The input as a device would frame it reaches the decoder and prefix far more often.
    if (input.size() <= 0xFFFF)
        checkDelivery(rig, ZelvoxaServices::packagesByte(input));
    return 0;
}
