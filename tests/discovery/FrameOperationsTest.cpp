#include "services/common/ZelvoxaServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

using KeServices::Common::ZelvoxaServices;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

Bytes operator+(Bytes left, const Bytes& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Bytes repeated(std::size_t count, std::uint8_t value)
{
    return Bytes(count, value);
}

struct FrameCase {
    // When set, the frame is first built from this payload and must equal `frame`.
    std::optional<Bytes> builtFrom;
    Bytes frame;
    bool detected;
    std::int32_t length;
    std::optional<Bytes> payload;
    const char* reason;
};

const FrameCase frameCases[] = {
    {Bytes{}, {0x79, 0x01, 0x00, 0x00, 0x00, 0x00}, true, 0, Bytes{}, "empty payload builds header and closing zero"},
    {bytes("zelvoxa"),
     Bytes{0x79, 0x01, 0x00, 0x07, 0x00} + bytes("zelvoxa") + Bytes{0x00}, true, 7, bytes("elvoxa") + Bytes{0x00},
     "the request word builds 13 bytes and reads back shifted by one"},
    {bytes("abc"),
     {0x79, 0x01, 0x00, 0x03, 0x00, 0x61, 0x62, 0x63, 0x00}, true, 3, Bytes{0x62, 0x63, 0x00},
     "round trip drops the first byte and ends with the closing zero"},
    {repeated(256, 0x41),
     Bytes{0x79, 0x01, 0x00, 0x00, 0x01} + repeated(256, 0x41) + Bytes{0x00}, true, 256,
     repeated(255, 0x41) + Bytes{0x00}, "a 256-byte payload builds length bytes 00 01"},
    {std::nullopt, {0x79, 0x01, 0x00, 0x03, 0x00, 0xEE, 0x61, 0x62, 0x63}, true, 3,
     Bytes{0x61, 0x62, 0x63}, "offset 5 is never read"},
    {std::nullopt, Bytes{0x79, 0x01, 0x00, 0x00, 0x01, 0xEE} + repeated(256, 0x42),
     true, 256, repeated(256, 0x42), "length bytes 00 01 mean 256"},
    {std::nullopt, Bytes{0x79, 0x01, 0x00, 0x00, 0x01, 0xEE} + repeated(255, 0x42),
     true, 256, std::nullopt, "one byte short of 6 + L is no frame"},
    {std::nullopt, Bytes{0x79, 0x01, 0x00, 0xFF, 0xFF, 0xEE} + repeated(65535, 0x43),
     true, 65535, repeated(65535, 0x43), "length FF FF is 65535, not negative"},
    {std::nullopt, {0x79, 0x01, 0x00, 0xFF, 0xFF, 0xEE, 0x43}, true, 65535,
     std::nullopt, "length FF FF beyond a short datagram"},
    {std::nullopt, {0x79, 0x01, 0x00, 0x05, 0x00, 0x00, 0x61, 0x62}, true, 5, std::nullopt, "length beyond the data"},
    {std::nullopt, {0x79, 0x01, 0x00, 0x03, 0x00, 0xEE, 0x61, 0x62, 0x63, 0xFF, 0x79},
     true, 3, Bytes{0x61, 0x62, 0x63}, "trailing bytes are ignored"},
    {std::nullopt, {0x79, 0x02, 0x00, 0x03, 0x00, 0x00, 0x61, 0x62, 0x63}, false, 0, std::nullopt, "another version"},
    {std::nullopt, {0x79, 0x01, 0x01, 0x03, 0x00, 0x00, 0x61, 0x62, 0x63}, false, 0,
     std::nullopt, "another high version byte"},
    {std::nullopt, {0x78, 0x01, 0x00, 0x03, 0x00, 0x00, 0x61, 0x62, 0x63}, false, 0, std::nullopt, "another marker"},
    {std::nullopt, {}, false, 0, std::nullopt, "no bytes"},
    {std::nullopt, {0x79}, false, 0, std::nullopt, "marker alone"},
    {std::nullopt, {0x79, 0x01}, false, 0, std::nullopt, "marker and low version byte"},
    {std::nullopt, {0x79, 0x01, 0x00}, true, 0, std::nullopt, "marker and version only"},
    {std::nullopt, {0x79, 0x01, 0x00, 0x03}, true, 0, std::nullopt, "half a length field"},
    {std::nullopt, {0x79, 0x01, 0x00, 0x00, 0x00}, true, 0,
     std::nullopt, "header of an empty payload without the byte at offset 5"},
};

} // namespace

TEST(FrameOperations, BuildAndRead)
{
    for (const FrameCase& c : frameCases) {
        SCOPED_TRACE(c.reason);
        if (c.builtFrom) {
            EXPECT_EQ(ZelvoxaServices::packagesByte(*c.builtFrom), c.frame);
        }
        EXPECT_EQ(ZelvoxaServices::detectProtocol(c.frame), c.detected);
        EXPECT_EQ(ZelvoxaServices::getLenght(c.frame), c.length);
        EXPECT_EQ(ZelvoxaServices::unpackageByte(c.frame), c.payload);
    }
}
