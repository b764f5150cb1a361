#include "ui/ConsoleOpening.h"

#include "FakeDesktop.h"

#include "platform/EventLoopDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <stdexcept>
#include <thread>

using namespace korvane::platform;
using korvane::ui::ConsoleDesktop;
using korvane::ui::openConsole;

namespace {

// Spelled with escapes so that a decomposed letter in the code under test shows.
QString expectedMessage(const QString& ip)
{
    return QString::fromUtf16(u"Kh\u00F4ng th\u1EC3 m\u1EDF \u0111\u1ECBa ch\u1EC9: http://") + ip
         + QString::fromUtf16(
             u":8080/. \u0110\u1ECBa ch\u1EC9 \u0111\u00E3 \u0111\u01B0\u1EE3c ch\u00E9p v\u00E0o clipboard!");
}

const QString CloseLabel = QString::fromUtf16(u"\u0110\u00F3ng");

QString address(const QString& ip)
{
    return QStringLiteral("http://") + ip + QStringLiteral(":8080/");
}

class ConsoleOpeningTest : public ::testing::Test {
protected:
    // Ends every run still waiting, so that none outlives the fakes.
    void TearDown() override
    {
        for (const auto& launch : launcher.pending)
            launch.complete(true);
        ui.drain();
        for (const auto& shown : dialogs.pending)
            shown.complete(UICommand{});
        ui.drain();
    }

    // Completes from another thread, as a real backend does; the run must go
    // on only on its own (dispatcher) thread.
    template <class Completer, class Value>
    void completeFromWorker(const Completer& completer, Value value)
    {
        std::thread([&] { completer.complete(std::move(value)); }).join();
    }

    EventLoopDispatcher ui;
    DesktopJournal journal;
    FakeLauncher launcher{journal};
    FakeClipboard clipboard{journal};
    FakeMessageDialogs dialogs{journal};
    ConsoleDesktop desktop{launcher, clipboard, dialogs};
};

TEST_F(ConsoleOpeningTest, SuccessLeavesClipboardAndShowsNothing)
{
    openConsole(QStringLiteral("192.168.1.20"), desktop);
    ASSERT_EQ(launcher.uris.size(), 1u);
    EXPECT_EQ(launcher.uris[0].toString(QUrl::FullyEncoded), QStringLiteral("http://192.168.1.20:8080/"));

    completeFromWorker(launcher.pending[0], true);
    ui.drain();

    EXPECT_EQ(journal.events, QStringList{QStringLiteral("launch http://192.168.1.20:8080/")});
    EXPECT_EQ(clipboard.text, QStringLiteral("earlier content"));
    EXPECT_TRUE(dialogs.shown.empty());
}

struct LaunchFailure {
    const char* name;
    bool throws;
};

class ConsoleFailureTest : public ConsoleOpeningTest, public ::testing::WithParamInterface<LaunchFailure> {};

TEST_P(ConsoleFailureTest, AddressGoesToClipboardBeforeTheDialogSaysSo)
{
        const QString ip = QStringLiteral("192.168.1.20");
    openConsole(ip, desktop);
    ASSERT_EQ(launcher.pending.size(), 1u);

    if (GetParam().throws)
        std::thread([&] { launcher.pending[0].fail(std::make_exception_ptr(std::runtime_error("window closed"))); })
            .join();
    else
        completeFromWorker(launcher.pending[0], false);
    EXPECT_EQ(journal.events.size(), 1) << "the fallback runs on the UI thread, not the completing one";
    ui.drain();

    const QStringList expected{
        QStringLiteral("launch http://192.168.1.20:8080/"),
        QStringLiteral("clipboard http://192.168.1.20:8080/"),
        QStringLiteral("dialog ") + expectedMessage(ip),
    };
    EXPECT_EQ(journal.events, expected);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const MessageDialog& dialog = dialogs.shown[0];
    EXPECT_EQ(dialog.Content.toUtf8(), expectedMessage(ip).toUtf8());
    EXPECT_FALSE(dialog.Title.has_value());
    ASSERT_EQ(dialog.Commands.size(), 1u);
    EXPECT_EQ(dialog.Commands[0].Label, CloseLabel);
    EXPECT_FALSE(dialog.Commands[0].Invoked);

    completeFromWorker(dialogs.pending[0], dialog.Commands[0]);
    ui.drain();
    EXPECT_EQ(journal.events, expected) << "after the dialog closes nothing else happens";
}

INSTANTIATE_TEST_SUITE_P(, ConsoleFailureTest,
                         ::testing::Values(LaunchFailure{"NoHandlerStarted", false},
                                           LaunchFailure{"LauncherFailedInsteadOfAnswering", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleOpeningTest, RunKeepsTheAddressTakenAtThePress)
{
    // The page's records: the first is selected, then the second, then the
    // list goes away while both launches are pending.
    auto devices = std::make_unique<std::vector<QString>>(
        std::vector<QString>{QStringLiteral("192.168.1.20"), QStringLiteral("192.168.1.21")});
    openConsole((*devices)[0], desktop);
    openConsole((*devices)[1], desktop);
    (*devices)[0] = QStringLiteral("10.9.9.9");
    devices.reset();
    ASSERT_EQ(launcher.pending.size(), 2u);

    // Runs are not serialised: the later press fails first.
    completeFromWorker(launcher.pending[1], false);
    ui.drain();
    completeFromWorker(launcher.pending[0], false);
    ui.drain();

    ASSERT_EQ(dialogs.shown.size(), 2u) << "each failing run shows its own dialog";
    EXPECT_EQ(dialogs.shown[0].Content, expectedMessage(QStringLiteral("192.168.1.21")));
    EXPECT_EQ(dialogs.shown[1].Content, expectedMessage(QStringLiteral("192.168.1.20")));
    EXPECT_EQ(clipboard.text, address(QStringLiteral("192.168.1.20"))) << "the run that wrote last";
}

struct AddressCase {
    const char* name;
    const char* ip;
    bool launches;
    const char* reason;
};

class ConsoleAddressTest : public ConsoleOpeningTest, public ::testing::WithParamInterface<AddressCase> {};

// A text that does not make http://IP:8080/ with IP as the host is never
// launched: the user gets it unchanged on the clipboard and in the dialog.
TEST_P(ConsoleAddressTest, OnlyAnAddressWithTheIpAsHostIsLaunched)
{
    const AddressCase& row = GetParam();
    SCOPED_TRACE(row.reason);
    const QString ip = QString::fromUtf8(row.ip);
    openConsole(ip, desktop);

    if (row.launches) {
        ASSERT_EQ(launcher.uris.size(), 1u);
        EXPECT_EQ(launcher.uris[0].scheme(), QStringLiteral("http"));
        EXPECT_EQ(launcher.uris[0].port(), 8080);
        EXPECT_EQ(launcher.uris[0].toString(QUrl::FullyEncoded), address(ip));
        EXPECT_TRUE(dialogs.shown.empty());
        return;
    }
    ui.drain();
    EXPECT_TRUE(launcher.uris.empty());
    EXPECT_EQ(clipboard.text, address(ip));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].Content, expectedMessage(ip));
}

INSTANTIATE_TEST_SUITE_P(
    , ConsoleAddressTest,
    ::testing::Values(AddressCase{"PlainIpv4", "192.168.1.20", true, "plain IPv4 address"},
                      AddressCase{"BracketedIpv6", "[fe80::1]", true, "bracketed IPv6 address"},
                      AddressCase{"BareIpv6", "2001:db8::1", false, "bare IPv6 address: the port would be garbage"},
                      AddressCase{"Slash", "evil.example/x?", false, "slash starts a path: host would be another"},
                      AddressCase{"Hash", "evil.example#", false, "fragment would swallow the port"},
                      AddressCase{"AtSign", "user@192.168.1.20", false, "at sign makes user info"},
                      AddressCase{"SecondPort", "192.168.1.20:9000", false, "a second port"},
                      AddressCase{"Space", "192.168.1.20 x", false, "space is no host character"},
                      AddressCase{"Empty", "", false, "empty text: no host at all"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
