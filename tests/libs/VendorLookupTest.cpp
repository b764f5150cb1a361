#include "libs/VendorLookup.h"

#include "libs/CsvReader.h"
#include "libs/VendorRegistry.h"
#include "tests/fakes/FakeFileReader.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <thread>
#include <vector>

using KeLibs::Vendor;
using KeLibs::VendorLookup;
using KeLibs::VendorRegistry;
using korvane::fakes::FakeFileReader;
using korvane::platform::MacAddress;

namespace {

MacAddress mac(std::uint64_t value)
{
    MacAddress address;
    for (int i = 5; i >= 0; --i, value >>= 8)
        address.octets[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
    return address;
}

const QByteArray HEADER = "Registry,Assignment,Organization Name,Organization Address\r\n";

// Blocks nested as the IEEE's are: the MA-M and MA-S blocks lie inside MA-L
// blocks that the IEEE keeps for them.
std::shared_ptr<FakeFileReader> registryFiles()
{
    auto files = std::make_shared<FakeFileReader>();
    files->set(QStringLiteral("/ieee/oui.csv"),
               HEADER + "MA-L,001A2B,Outer Block Ltd,somewhere \r\n"
                        "MA-L,70B3D5,IEEE Registration Authority,445 Hoes Lane Piscataway NJ US 08554 \r\n"
                        "MA-L,F4BD9E,\"Cisco Systems, Inc\",80 West Tasman Drive San Jose CA US 94568 \r\n");
    files->set(QStringLiteral("/ieee/mam.csv"), HEADER + "MA-M,70B3D51,Middle Block GmbH,\r\n");
    files->set(QStringLiteral("/ieee/oui36.csv"),
               HEADER + "MA-S,70B3D5F2F,TELEPLATFORMS,\"Polbina st., 3/1 Moscow  RU 109388 \"\r\n");
    files->set(QStringLiteral("/ieee/iab.csv"), HEADER + "IAB,0050C27D5,Công ty Đèn Việt,Hà Nội\r\n");
    return files;
}

TEST(VendorLookupTest, TheLongestBlockThatHoldsTheAddressNamesItsMaker)
{
    VendorLookup lookup(registryFiles(), {QStringLiteral("/ieee")});
    struct Case {
        std::uint64_t address;
        Vendor vendor;
        const char* reason;
    };
    const Case cases[] = {
        {0x70B3D5F2F123, {Vendor::Kind::Registered, QStringLiteral("TELEPLATFORMS")}, "MA-S inside MA-M inside MA-L"},
        {0x70B3D5F30000, {Vendor::Kind::Registered, QStringLiteral("IEEE Registration Authority")}, "next to the MA-S block"},
        {0x70B3D5123456, {Vendor::Kind::Registered, QStringLiteral("Middle Block GmbH")}, "MA-M over MA-L"},
        {0x001A2B3C4D5E, {Vendor::Kind::Registered, QStringLiteral("Outer Block Ltd")}, "MA-L alone"},
        {0xF4BD9E000001, {Vendor::Kind::Registered, QStringLiteral("Cisco Systems, Inc")}, "a quoted name with a comma"},
        {0x0050C27D5ABC, {Vendor::Kind::Registered, QStringLiteral("Công ty Đèn Việt")}, "IAB, UTF-8 name"},
        {0x001A2C000000, {}, "in no block"},
        {0x021A2B3C4D5E, {Vendor::Kind::LocallyAdministered, {}}, "the local bit: not looked up, though 001A2B is listed"},
        {0xDA1A2B3C4D5E, {Vendor::Kind::LocallyAdministered, {}}, "a random address of a phone"},
        {0x011A2B3C4D5E, {}, "a group address is no device's own"},
        {0xFFFFFFFFFFFF, {}, "broadcast"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(lookup.vendorOf(mac(c.address)), c.vendor);
    }
}

TEST(VendorLookupTest, TheRegistryIsReadOnceOnFirstNeedAndAMissingOneMakesMakersUnknown)
{
    auto files = registryFiles();
    VendorLookup lookup(files, {QStringLiteral("/missing"), QStringLiteral("/ieee")});
    EXPECT_EQ(files->reads, 0) << "nothing read before it is needed";
    EXPECT_EQ(lookup.vendorOf(mac(0x021A2B3C4D5E)).kind, Vendor::Kind::LocallyAdministered);
    EXPECT_EQ(files->reads, 0) << "a local address needs no registry";

    std::vector<std::thread> askers;
    for (int i = 0; i < 4; ++i)
        askers.emplace_back([&] { EXPECT_EQ(lookup.vendorOf(mac(0x001A2B000001)).organisation, QStringLiteral("Outer Block Ltd")); });
    for (auto& asker : askers)
        asker.join();
    EXPECT_EQ(files->reads, 8) << "each file tried in the refreshed folder first, then found in the package's, once";

    auto none = std::make_shared<FakeFileReader>();
    VendorLookup without(none, {QStringLiteral("/ieee")});
    EXPECT_EQ(without.vendorOf(mac(0x001A2B000001)), Vendor{});
    EXPECT_EQ(without.vendorOf(mac(0x001A2B000002)), Vendor{});
    EXPECT_EQ(none->reads, 4) << "not read again at every device";
}

TEST(VendorRegistryTest, RowsThatAreNoAssignmentAreSkipped)
{
    VendorRegistry registry;
    registry.addCsv(HEADER + "MA-L,00112,Five Digits,\r\n"
                             "MA-L,00112G,Not Hex,\r\n"
                             "MA-L,001122,,no name\r\n"
                             "MA-L,001123\r\n"
                             "MA-L,001124,First,\r\n"
                             "MA-L,001124,Second,\r\n"
                             "\r\n");
    registry.seal();
    EXPECT_EQ(registry.assignments(), 1u);
    EXPECT_EQ(registry.organisationOf(mac(0x001124000000)), QStringLiteral("First"));
}

// The files of the installed package, when it is: a known block of each size.
TEST(VendorLookupTest, TheInstalledRegistryIsRead)
{
    if (!QFile::exists(QStringLiteral("/usr/share/ieee-data/oui.csv")))
        GTEST_SKIP() << "ieee-data is not installed";
    struct RealFiles final : korvane::platform::FileReader {
        std::optional<QByteArray> ReadFile(const QString& path, QString& error) override
        {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                error = file.errorString();
                return std::nullopt;
            }
            return file.readAll();
        }
    };
    VendorRegistry registry;
    QString firstMaS;
    QByteArray firstMaSName;
    for (const char* name : {"oui.csv", "mam.csv", "oui36.csv"}) {
        RealFiles files;
        QString error;
        const auto bytes = files.ReadFile(QStringLiteral("/usr/share/ieee-data/") + QLatin1String(name), error);
        ASSERT_TRUE(bytes) << name << ": " << error.toStdString();
        registry.addCsv(*bytes);
        if (QByteArrayView(name) == "oui36.csv") {
            KeLibs::CsvReader reader(*bytes);
            std::vector<QByteArray> fields;
            reader.next(fields); // the header
            ASSERT_TRUE(reader.next(fields) && fields.size() >= 3);
            firstMaS = QString::fromLatin1(fields[1]);
            firstMaSName = fields[2].trimmed();
        }
    }
    registry.seal();
    EXPECT_GT(registry.assignments(), 30000u);
    // The MA-S block's address with its last 12 bits zero is the block's, not its MA-L's.
    const auto address = mac(firstMaS.toULongLong(nullptr, 16) << 12);
    EXPECT_EQ(registry.organisationOf(address), QString::fromUtf8(firstMaSName));
}

} // namespace
