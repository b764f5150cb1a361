#pragma once

#include "platform/MacAddress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace KeLibs {

// The IEEE's assignments of address blocks to organisations, from the CSV
// files of its registries (Registry,Assignment,Organization Name,Organization
// Address): MA-L blocks of 24 bits (6 hex digits), MA-M of 28 (7), MA-S and
// the older IAB of 36 (9). Compact: about 16 bytes an assignment plus the
// names' UTF-8.
class VendorRegistry {
public:
    // Adds every assignment of one file; the header and rows that are not
    // an assignment are skipped.
    void addCsv(QByteArrayView text);

    // Orders what was added; lookups before it find nothing added since.
    void seal();

    // The organisation of the longest block that holds the address, or nothing.
    std::optional<QString> organisationOf(const korvane::platform::MacAddress& address) const;

    std::size_t assignments() const;

private:
    struct Assignment {
        std::uint64_t prefix = 0; // the block's leading bits
        std::uint32_t offset = 0; // of the name in names_
        std::uint32_t length = 0;
    };
    // By block length, longest first: 36, 28 and 24 bits.
    static constexpr std::array<int, 3> BLOCK_BITS = {36, 28, 24};
    std::array<std::vector<Assignment>, 3> blocks_;
    QByteArray names_;
};

} // namespace KeLibs
