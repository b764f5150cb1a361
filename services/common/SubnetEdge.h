#pragma once

#include <cstdint>

namespace KeServices::Common {

// The two addresses of an IPv4 subnet that name no host.
enum class SubnetEdge { None, Network, Broadcast };

// Whether `address` is the network or the broadcast address of the subnet of
// `interfaceAddress`/`prefixLength`, addresses as platform::ipv4Number gives
// them. A /31 or /32 has neither (RFC 3021).
SubnetEdge subnetEdge(std::uint32_t address, std::uint32_t interfaceAddress, int prefixLength);

} // namespace KeServices::Common
