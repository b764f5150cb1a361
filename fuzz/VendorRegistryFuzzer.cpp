// A registry file as ieee-data could hold it, or anything else. Its records
// must read back the same once written again as RFC 4180, and every
// assignment the registry kept must name its organisation for an address in
// its block.

#include "libs/CsvReader.h"
#include "libs/VendorRegistry.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void check(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "vendor registry fuzzer: %s\n", what);
    std::abort();
}

QByteArray written(const std::vector<std::vector<QByteArray>>& records)
{
    QByteArray text;
    for (const auto& fields : records) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                text += ',';
            QByteArray field = fields[i];
            field.replace('"', "\"\"");
            text += '"' + field + '"';
        }
        text += "\r\n";
    }
    return text;
}

std::vector<std::vector<QByteArray>> recordsOf(QByteArrayView text)
{
    std::vector<std::vector<QByteArray>> records;
    KeLibs::CsvReader reader(text);
    std::vector<QByteArray> fields;
    while (reader.next(fields))
        records.push_back(fields);
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto records = recordsOf(text);
    check(recordsOf(written(records)) == records, "records differ once written again");

    KeLibs::VendorRegistry registry;
    registry.addCsv(text);
    registry.seal();
    for (const auto& fields : records) {
        if (fields.size() < 3 || fields[2].trimmed().isEmpty())
            continue;
        const QByteArray& block = fields[1];
        const int bits = static_cast<int>(block.size()) * 4;
        bool hex = bits == 24 || bits == 28 || bits == 36;
        std::uint64_t prefix = 0;
        for (char c : block) {
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            hex = hex && digit >= 0;
            prefix = prefix << 4 | static_cast<std::uint64_t>(digit < 0 ? 0 : digit);
        }
        if (!hex)
            continue;
        korvane::platform::MacAddress address;
        const std::uint64_t value = prefix << (48 - bits);
        for (int i = 0; i < 6; ++i)
            address.octets[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (40 - 8 * i));
        check(registry.organisationOf(address).has_value(), "a kept assignment names nobody");
    }
    return 0;
}
