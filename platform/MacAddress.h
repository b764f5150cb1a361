#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace korvane::platform {

// An Ethernet (EUI-48) address as it travels, first octet first.
struct MacAddress {
    std::array<std::uint8_t, 6> octets{};

    // "02:00:5e:10:00:01": lower case, colons, the form `ip neigh` prints.
    QString text() const;
    // The 48 bits as one number, first octet highest.
    std::uint64_t value() const;
    // Set by whoever chose the address (random per network, or by hand), not by its maker.
    bool locallyAdministered() const { return (octets[0] & 0x02) != 0; }
    // A group (multicast or broadcast) address: never a device's own.
    bool group() const { return (octets[0] & 0x01) != 0; }

    // The address of text() ("02:00:5e:10:00:01", either case); nothing for any other text.
    static std::optional<MacAddress> fromText(const QString& text);
    // The address of value().
    static MacAddress fromValue(std::uint64_t value);

    friend bool operator==(const MacAddress&, const MacAddress&) = default;
};

} // namespace korvane::platform
