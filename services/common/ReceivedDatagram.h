#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace KeServices::Common {

// What the discovery service made of one received datagram, for a tool that
// tells a device's builder why its reply is not listed.
struct ReceivedDatagram {
    enum class Fate {
        Reply,                // a reply: `text` is the name after the prefix
        OwnAddress,           // sent from this host; not read
        NetworkAddress,       // sent from the network address of the subnet it arrived on; not read
        SubnetBroadcast,      // sent from the broadcast address of the subnet it arrived on; not read
        Unreadable,           // its data could not be read
        WrongMarkerOrVersion, // the first three bytes are not this protocol's (`head`)
        LengthBeyondData,     // the length field promises more than arrived
        NotAReply,            // a valid frame without the reply prefix: `text` is its payload as
                              // the sender built it (the length field's bytes from offset 5)
    };
    Fate fate = Fate::Reply;
    QString sender;
    QString interface;              // where it arrived, where the socket tells
    QString text;                   // see Fate
    std::size_t size = 0;           // bytes received; 0 when they were not read
    std::int32_t lengthField = 0;   // LengthBeyondData: the payload length the header gives
    std::vector<std::uint8_t> head; // WrongMarkerOrVersion: the first three bytes, or fewer
};

using onDatagramReceived = std::function<void(const ReceivedDatagram&)>;

} // namespace KeServices::Common
