// The panel's note and site name fields against what they save.

#include "ui/NoteEditing.h"
#include "ui/SiteNaming.h"

#include "platform/DeviceHistory.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeTextField.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace korvane;
using platform::SiteKey;

namespace {

using Saved = std::pair<std::int64_t, QString>;

class NoteEditingTest : public testing::Test {
public: // the cases of a table reach in
    fakes::FakeClock clock;
    fakes::FakeTextField field;
    std::vector<Saved> saved;
    std::unique_ptr<ui::NoteEditing> notes = std::make_unique<ui::NoteEditing>(
        field, clock, [this](std::int64_t id, const QString& note) { saved.emplace_back(id, note); });
};

TEST_F(NoteEditingTest, ShowsTheDevicesNoteAndSavesOnceTheTypingPauses)
{
    EXPECT_FALSE(field.enabled) << "no device yet";
    notes->show(7, QStringLiteral("tủ 2"));
    EXPECT_TRUE(field.enabled);
    EXPECT_EQ(field.text, QStringLiteral("tủ 2"));

    field.type(QStringLiteral("tủ 2,"));
    clock.advance(ui::NoteEditing::SAVE_DELAY / 2);
    field.type(QStringLiteral("tủ 2, hàng 3"));
    clock.advance(ui::NoteEditing::SAVE_DELAY / 2);
    EXPECT_TRUE(saved.empty()) << "still typing";
    clock.advance(ui::NoteEditing::SAVE_DELAY);
    EXPECT_EQ(saved, (std::vector<Saved>{{7, QStringLiteral("tủ 2, hàng 3")}}));

    notes->show(7, QStringLiteral("tủ 2, hàng 3"));
    field.leave();
    EXPECT_EQ(saved.size(), 1u) << "nothing new to save";

    notes->show(std::nullopt, {});
    EXPECT_FALSE(field.enabled);
    EXPECT_TRUE(field.text.isEmpty());
}

TEST_F(NoteEditingTest, WhatIsTypedIsSavedToItsDeviceHoweverTheEditingEnds)
{
    struct Case {
        std::function<void(NoteEditingTest&)> end;
        const char* why;
    };
    const Case cases[] = {
        {[](NoteEditingTest& t) { t.field.leave(); }, "the focus leaves the field"},
        {[](NoteEditingTest& t) { t.notes->show(8, QStringLiteral("khác")); }, "another device is selected"},
        {[](NoteEditingTest& t) { t.notes->show(std::nullopt, {}); }, "the selection is cleared"},
        {[](NoteEditingTest& t) { t.notes.reset(); }, "the window closes at once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        notes.reset(); // the field's handlers are the next one's
        saved.clear();
        notes = std::make_unique<ui::NoteEditing>(
            field, clock, [this](std::int64_t id, const QString& note) { saved.emplace_back(id, note); });
        notes->show(7, {});
        field.type(QStringLiteral("cổng sau"));
        c.end(*this);
        EXPECT_EQ(saved, (std::vector<Saved>{{7, QStringLiteral("cổng sau")}}));
        clock.advance(ui::NoteEditing::SAVE_DELAY * 2);
        EXPECT_EQ(saved.size(), 1u) << "saved once";
    }
}

TEST_F(NoteEditingTest, ThePanelShowingTheSameDeviceAgainKeepsWhatIsBeingTyped)
{
    notes->show(7, QStringLiteral("cũ"));
    field.type(QStringLiteral("mới"));
    notes->show(7, QStringLiteral("cũ")); // its console check ended meanwhile
    EXPECT_EQ(field.text, QStringLiteral("mới"));
    clock.advance(ui::NoteEditing::SAVE_DELAY);
    EXPECT_EQ(saved, (std::vector<Saved>{{7, QStringLiteral("mới")}}));
}

TEST_F(NoteEditingTest, ALongNoteIsCutAtTheLimitAsTypedAndSavedSo)
{
    const int limit = platform::DeviceHistory::NOTE_LIMIT;
    const QString face = QString::fromUtf8("😀"); // two UTF-16 units
    struct Case {
        QString typed;
        qsizetype kept;
        const char* why;
    };
    const Case cases[] = {
        {QString(limit, u'a'), limit, "exactly the limit"},
        {QString(limit + 904, u'a'), limit, "a paste beyond it"},
        {QString(limit - 1, u'a') + face, limit - 1, "a pair across the limit goes whole"},
    };
    notes->show(7, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        saved.clear();
        field.type(c.typed);
        EXPECT_EQ(field.text.size(), c.kept) << "the field shows what is kept";
        field.leave();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].second, c.typed.left(c.kept));
    }
}

TEST(SiteNamingTest, ShowsTheNameOrTheSubnetAndRenamesWhenTheUserIsDone)
{
    fakes::FakeTextField field;
    std::vector<std::pair<QString, QString>> renamed; // subnet, name
    ui::SiteNaming naming(field, [&](const SiteKey& site, const QString& name) { renamed.emplace_back(site.subnet, name); });
    EXPECT_FALSE(field.enabled) << "no site known yet";

    const SiteKey site{QStringLiteral("192.168.1.0/24"), std::nullopt};
    naming.show(site, {});
    EXPECT_TRUE(field.enabled);
    EXPECT_TRUE(field.text.isEmpty());
    EXPECT_EQ(field.placeholder, QStringLiteral("192.168.1.0/24")) << "unnamed: its subnet";

    struct Case {
        QString typed;
        QString stored; // empty when nothing is renamed
        const char* why;
    };
    const Case cases[] = {
        {QStringLiteral("  Kho\tHà Nội \n"), QStringLiteral("Kho Hà Nội"), "one line, spaces collapsed"},
        {QStringLiteral("Kho Hà Nội"), {}, "the same name again renames nothing"},
        {QString(150, u'k'), QString(ui::SiteNaming::NAME_LIMIT, u'k'), "cut at the limit"},
        {QStringLiteral("   "), QStringLiteral(""), "spaces alone give the subnet back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        renamed.clear();
        field.type(c.typed);
        EXPECT_TRUE(renamed.empty()) << "not while typing";
        field.leave();
        if (c.stored.isNull()) {
            EXPECT_TRUE(renamed.empty());
            continue;
        }
        ASSERT_EQ(renamed.size(), 1u);
        EXPECT_EQ(renamed[0], std::make_pair(site.subnet, c.stored));
        EXPECT_EQ(field.text, c.stored) << "the field shows what is kept";
    }
}

} // namespace
