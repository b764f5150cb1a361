// Turning history off and forgetting a site, each after a question.

#include "ui/HistoryControls.h"

#include "tests/fakes/FakeDeviceHistory.h"
#include "tests/fakes/FakeMenuEntry.h"
#include "tests/fakes/FakeMessageDialogs.h"
#include "tests/fakes/FakeSettings.h"

#include <gtest/gtest.h>

#include <memory>

using namespace korvane;
using platform::SiteKey;

namespace {

constexpr int Cancel = 0;
constexpr int Erase = 1;
constexpr int Escape = -1;

class HistoryControlsTest : public testing::Test {
protected:
    void open(bool historyOn = true)
    {
        settings.historyEnabled = historyOn;
        controls.reset(); // its entries are the next one's
        controls = std::make_unique<ui::HistoryControls>(
            ui::HistoryControls::Entries{keepNone, forget}, settings, dialogs,
            ui::HistoryControls::Events{
                .currentSite = [this] { return site; },
                .siteName = [](const SiteKey& key) { return QStringLiteral("Kho (%1)").arg(key.subnet); },
                .historyErased = [this] { ++erasedShown; },
                .siteForgotten = [this] { ++forgottenShown; },
                .told = [this](const QString& text) { told = text; },
            });
        if (historyOn)
            controls->setHistory(&history);
    }

    fakes::FakeMenuEntry keepNone{true};
    fakes::FakeMenuEntry forget;
    fakes::FakeSettings settings;
    fakes::FakeMessageDialogs dialogs;
    fakes::FakeDeviceHistory history;
    std::optional<SiteKey> site = SiteKey{QStringLiteral("192.168.1.0/24"), std::nullopt};
    int erasedShown = 0;
    int forgottenShown = 0;
    QString told;
    std::unique_ptr<ui::HistoryControls> controls;
};

TEST_F(HistoryControlsTest, TurningHistoryOffAsksAndOnlyAnEraseAnswerErases)
{
    struct Case {
        int answer;
        bool erased;
        const char* why;
    };
    const Case cases[] = {
        {Erase, true, "confirmed"},
        {Cancel, false, "the first command, which Enter chooses, keeps everything"},
        {Escape, false, "closed without a choice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fakes::FakeDeviceHistory fresh;
        history.devices = {};
        dialogs = {};
        dialogs.answer = c.answer;
        open();
        controls->setHistory(&fresh);
        EXPECT_FALSE(keepNone.checked);
        keepNone.choose();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].Commands.at(0).Label, QStringLiteral("Huỷ")) << "the default erases nothing";
        EXPECT_EQ(fresh.erased(), c.erased);
        EXPECT_EQ(settings.historyEnabled, !c.erased) << "the next start follows the answer";
        EXPECT_EQ(keepNone.checked, c.erased) << "the check mark tells the truth";
        EXPECT_EQ(forget.enabled, !c.erased) << "nothing left to forget";
        EXPECT_EQ(erasedShown, c.erased ? 1 : 0);
        keepNone.checked = false;
        erasedShown = 0;
    }
}

TEST_F(HistoryControlsTest, TurningItBackOnWaitsForTheNextStartAndSaysSo)
{
    dialogs.answer = Erase;
    open();
    keepNone.choose();
    ASSERT_TRUE(history.erased());
    keepNone.choose();
    EXPECT_TRUE(settings.historyEnabled);
    EXPECT_FALSE(keepNone.checked);
    EXPECT_EQ(told, QStringLiteral("Lịch sử thiết bị sẽ được lưu từ lần mở korvane sau."));
    EXPECT_FALSE(forget.enabled) << "the erased history of this run stays off";

    keepNone.choose();
    EXPECT_EQ(dialogs.shown.size(), 1u) << "nothing was written since the erase: no question";
    EXPECT_FALSE(settings.historyEnabled);
}

TEST_F(HistoryControlsTest, AStartWithHistoryOffShowsItCheckedAndOffersNoForgetting)
{
    open(false);
    EXPECT_TRUE(keepNone.checked);
    EXPECT_FALSE(forget.enabled);
    keepNone.choose();
    EXPECT_TRUE(settings.historyEnabled);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(HistoryControlsTest, ForgettingTheSiteAsksNamingItAndForgetsOnlyIt)
{
    const std::optional<SiteKey> none;
    site = none;
    dialogs.answer = Erase;
    open();
    EXPECT_FALSE(forget.enabled) << "no site before a device answered";
    site = SiteKey{QStringLiteral("10.0.0.0/24"), std::nullopt};
    controls->refresh();
    ASSERT_TRUE(forget.enabled);

    forget.choose();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].Content.contains(QStringLiteral("Kho (10.0.0.0/24)")));
    EXPECT_EQ(history.forgotten(), std::vector<SiteKey>{*site});
    EXPECT_EQ(forgottenShown, 1);
    EXPECT_FALSE(history.erased());
    EXPECT_TRUE(settings.historyEnabled);
    EXPECT_EQ(told, QStringLiteral("Đã xoá lịch sử của mạng Kho (10.0.0.0/24)."));

    dialogs.answer = Escape;
    forget.choose();
    EXPECT_EQ(history.forgotten().size(), 1u) << "Escape forgets nothing";
}

} // namespace
