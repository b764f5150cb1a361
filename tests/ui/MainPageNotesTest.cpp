// What the page keeps of the user's notes and site name, and what forgetting takes.

#include "tests/ui/HistoryPageRig.h"

#include <gtest/gtest.h>

namespace korvane::tests {
namespace {

using platform::KnownDevice;

// Reported name in the page's own form: model code "tamble", then display name "Hall" between the
// markers, then one closing character that is not part of the name.
const QString Hall = QStringLiteral("tamble<Hall>z");

KnownDevice known(std::int64_t id, int host, QString note, bool newThisRun)
{
    KnownDevice device;
    device.id = id;
    device.mac = HistoryPageRig::macOf(host);
    device.address = QStringLiteral("10.77.0.%1").arg(host);
    device.interfaceName = QStringLiteral("eth1");
    device.note = std::move(note);
    device.newThisRun = newThisRun;
    return device;
}

class MainPageNotesTest : public testing::Test {
protected:
    // The history is filled before attach(), so the page already has something to match when the
    // first answers come. Hosts 10 and 11 answer both before and during the search and take rows 0
    // and 1; host 12 is left to row 2. Each test starts from this state.
    MainPageNotesTest()
    {
        // The third is remembered and does not answer.
        rig.history.devices.devices = {known(41, 10, QStringLiteral("tủ 2"), false), known(42, 11, {}, true),
                                       known(43, 12, QStringLiteral("kho"), false)};
        rig.attach();
        rig.answer("10.77.0.10", Hall);
        rig.answer("10.77.0.11", Hall);
        rig.search([&] {
            rig.answer("10.77.0.10", Hall);
            rig.answer("10.77.0.11", Hall);
        });
    }

    // at() throws on a missing row, so a wrong row count fails the test instead of reading past
    // the end.
    QString noteOf(std::size_t row) const { return rig.host.list.rows().at(row).Note; }

    HistoryPageRig rig;
};

TEST_F(MainPageNotesTest, ARowShowsItsDevicesNoteAndANewOneReachesTheHistoryUnderItsId)
{
    ASSERT_NE(rig.page->HistoryLink().knownOf(0), nullptr);
    EXPECT_EQ(noteOf(0), QStringLiteral("tủ 2")) << "the note the history holds";
    EXPECT_EQ(noteOf(1), QString());

    rig.host.list.changed.clear();
    rig.page->SetHistoryNote(1, QStringLiteral("cổng sau"));
    EXPECT_EQ(rig.history.devices.devices[1].note, QStringLiteral("cổng sau")) << "by the device's id";
    EXPECT_EQ(noteOf(1), QStringLiteral("cổng sau")) << "at once, before the history is read again";
    EXPECT_EQ(rig.host.list.changed, std::vector<std::size_t>{1}) << "the row's tooltip follows";
    EXPECT_EQ(rig.page->HistoryLink().knownOf(1)->note, QStringLiteral("cổng sau")) << "as the panel reads it";
}

TEST_F(MainPageNotesTest, ANameOfTheSiteIsKeptAndShownAtOnce)
{
    EXPECT_EQ(rig.page->HistoryLink().siteDevices().siteName, QString());
    rig.page->NameCurrentSite(QStringLiteral("Kho Hà Nội"));
    EXPECT_EQ(rig.history.devices.siteName, QStringLiteral("Kho Hà Nội"));
    EXPECT_EQ(rig.page->HistoryLink().siteDevices().siteName, QStringLiteral("Kho Hà Nội"));
}

TEST_F(MainPageNotesTest, ARememberedRowThatDidNotAnswerShowsItsNoteToo)
{
    ASSERT_EQ(rig.host.list.rows().size(), 3u);
    EXPECT_TRUE(rig.page->Rows().absent(2));
    EXPECT_EQ(noteOf(2), QStringLiteral("kho"));
}

TEST_F(MainPageNotesTest, ForgettingTheSiteTakesItsMarksNotesAndRememberedRowsAndMarksNoListedRowAgain)
{
    ASSERT_TRUE(rig.marksOf(1).contains(QStringLiteral("mới")));
    ASSERT_TRUE(rig.page->Status().text().contains(QStringLiteral("1 mới · 1 vắng"))) << rig.page->Status().text().toStdString();
    rig.page->HistoryForgotten();
    EXPECT_FALSE(rig.marksOf(1).contains(QStringLiteral("mới")));
    EXPECT_EQ(noteOf(0), QString());
    EXPECT_EQ(rig.page->HistoryLink().knownOf(0), nullptr);
    EXPECT_TRUE(rig.host.list.rows().at(2).Hidden) << "the remembered row goes";
    rig.clock.advance(std::chrono::seconds(1)); // the status line's next frame
    EXPECT_FALSE(rig.page->Status().text().contains(QStringLiteral("mới"))) << rig.page->Status().text().toStdString();
    EXPECT_FALSE(rig.page->Status().text().contains(QStringLiteral("vắng")));

    // The history starts the site again from their next answers, as new.
    rig.history.devices.devices = {known(51, 10, {}, true), known(52, 11, {}, true)};
    rig.search([&] {
        rig.answer("10.77.0.10", Hall);
        rig.answer("10.77.0.11", Hall);
    });
    EXPECT_FALSE(rig.marksOf(0).contains(QStringLiteral("mới"))) << "seen before the forgetting, in this run";
    EXPECT_FALSE(rig.marksOf(1).contains(QStringLiteral("mới")));
    ASSERT_NE(rig.page->HistoryLink().knownOf(0), nullptr) << "known again";
    EXPECT_EQ(rig.page->HistoryLink().knownOf(0)->id, 51);
}

} // namespace
} // namespace korvane::tests
