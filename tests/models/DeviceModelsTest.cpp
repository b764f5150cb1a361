#include "services/models/DeviceModels.h"

#include <gtest/gtest.h>

using KeServices::Models::DeviceModels;

namespace {

struct Expected {
    QString Name;
    QString RealName;
    QString IP;
    QString Key;
};

TEST(DeviceModels, EveryConstructorSetsAllFourTexts)
{
    const struct {
        DeviceModels record;
        Expected expected;
        const char* reason;
    } cases[] = {
        {DeviceModels("ZX-1", "10.0.0.2"), {"ZX-1", "ZX-1", "10.0.0.2", ""}, "two texts: the name twice, no key"},
        {DeviceModels("ZX-1", "10.0.0.2", "k"),
         {"ZX-1", "ZX-1", "10.0.0.2", "k"}, "three texts: the name twice and the key"},
        {DeviceModels("Shown", "ZX-1", "10.0.0.2", "k"),
         {"Shown", "ZX-1", "10.0.0.2", "k"}, "four texts, each in its place"},
        {DeviceModels("", "", "", ""), {"", "", "", ""}, "empty texts are taken as given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(c.record.Name, c.expected.Name);
        EXPECT_EQ(c.record.RealName, c.expected.RealName);
        EXPECT_EQ(c.record.IP, c.expected.IP);
        EXPECT_EQ(c.record.Key, c.expected.Key);
        EXPECT_FALSE(c.record.Key.isNull()) << "the key is the empty text, not an absent one";
    }
}

} // namespace
