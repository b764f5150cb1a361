#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace KeServices::Common {

// The two addresses of an IPv4 subnet that name no host.
enum class SubnetEdge { None, Network, Broadcast };

// The address as a number, from dotted decimal; nothing for any other text.
std::optional<std::uint32_t> ipv4Number(const QString& text);

// Whether `address` is the network or the broadcast address of the subnet of
// `interfaceAddress`/`prefixLength`. A /31 or /32 has neither (RFC 3021).
SubnetEdge subnetEdge(std::uint32_t address, std::uint32_t interfaceAddress, int prefixLength);

} // namespace KeServices::Common
