#include "libs/VendorRegistry.h"

#include "libs/CsvReader.h"

#include <algorithm>

namespace KeLibs {

namespace {

std::optional<std::uint64_t> hexValue(const QByteArray& digits)
{
    std::uint64_t value = 0;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

} // namespace

void VendorRegistry::addCsv(QByteArrayView text)
{
    CsvReader reader(text);
    std::vector<QByteArray> fields;
    while (reader.next(fields)) {
        if (fields.size() < 3)
            continue;
        const QByteArray& assignment = fields[1];
        const auto bits = assignment.size() * 4;
        const auto kind = std::find(BLOCK_BITS.begin(), BLOCK_BITS.end(), bits);
        if (kind == BLOCK_BITS.end())
            continue;
        const auto prefix = hexValue(assignment);
        const QByteArray name = fields[2].trimmed();
        if (!prefix || name.isEmpty())
            continue;
        blocks_[static_cast<std::size_t>(kind - BLOCK_BITS.begin())].push_back(
            {*prefix, static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size())});
        names_ += name;
    }
}

void VendorRegistry::seal()
{
    for (auto& blocks : blocks_) {
        // The first of two rows for one block wins, as a lookup would meet them.
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const Assignment& a, const Assignment& b) { return a.prefix < b.prefix; });
        blocks.erase(std::unique(blocks.begin(), blocks.end(),
                                 [](const Assignment& a, const Assignment& b) { return a.prefix == b.prefix; }),
                     blocks.end());
        blocks.shrink_to_fit();
    }
    names_.squeeze();
}

std::optional<QString> VendorRegistry::organisationOf(const korvane::platform::MacAddress& address) const
{
    const std::uint64_t value = address.value();
    for (std::size_t i = 0; i < BLOCK_BITS.size(); ++i) {
        const std::uint64_t prefix = value >> (48 - BLOCK_BITS[i]);
        const auto& blocks = blocks_[i];
        const auto found = std::lower_bound(blocks.begin(), blocks.end(), prefix,
                                            [](const Assignment& a, std::uint64_t p) { return a.prefix < p; });
        if (found != blocks.end() && found->prefix == prefix)
            return QString::fromUtf8(names_.constData() + found->offset, static_cast<qsizetype>(found->length));
    }
    return std::nullopt;
}

std::size_t VendorRegistry::assignments() const
{
    std::size_t count = 0;
    for (const auto& blocks : blocks_)
        count += blocks.size();
    return count;
}

} // namespace KeLibs
