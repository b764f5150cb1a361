// The yardstick for korvane's cost per arrival: the least program doing the
// same work for each answering device. It binds the discovery port and
// broadcasts the ping once its window is shown; one thread turns the answers
// that carry a model code into rows, one checks each new row's console (16 at
// a time, 2 s each); the window lists them in a QListView over a
// QSortFilterProxyModel with a two-line delegate and shows their count in a
// label, both updated in one batch every 100 ms. On SIGTERM it prints
// "rows: N", the rows it listed, and ends.

#include "ConsoleChecks.h"
#include "Receiver.h"
#include "ReferenceRows.h"
#include "TwoLineDelegate.h"
#include "services/common/ZelvoxaServices.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <vector>

using namespace korvane::bench::reference;

namespace {

void tellRowsAndEnd(int)
{
    char text[32] = "rows: ";
    char digits[16];
    int length = 0;
    for (unsigned value = static_cast<unsigned>(ReferenceRows::listed.load()); length == 0 || value != 0; value /= 10)
        digits[length++] = static_cast<char>('0' + value % 10);
    std::size_t at = 6;
    while (length > 0)
        text[at++] = digits[--length];
    text[at++] = '\n';
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, text, at);
    ::_exit(0);
}

int boundDiscoverySocket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(2689);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::perror("reference window: bind");
        return -1;
    }
    return fd;
}

void broadcastPing(int fd)
{
    const auto frame = KeServices::Common::ZelvoxaServices::packagesByte(
        std::vector<std::uint8_t>{'z', 'e', 'l', 'v', 'o', 'x', 'a'});
    sockaddr_in everyone{};
    everyone.sin_family = AF_INET;
    everyone.sin_port = htons(2689);
    everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    if (::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&everyone), sizeof everyone)
        < 0)
        std::perror("reference window: sendto");
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGTERM, tellRowsAndEnd);
    QApplication application(argc, argv);
    const int socket = boundDiscoverySocket();
    if (socket < 0)
        return 1;

    ReferenceRows rows;
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&rows);
    QWidget window;
    window.setWindowTitle(QStringLiteral("korvane"));
    window.resize(480, 720);
    auto* layout = new QVBoxLayout(&window);
    auto* status = new QLabel;
    layout->addWidget(status);
    auto* list = new QListView;
    list->setUniformItemSizes(true);
    list->setItemDelegate(new TwoLineDelegate(list));
    list->setModel(&sorted);
    layout->addWidget(list, 1);

    ArrivalInbox inbox;
    ConsoleChecks checks(inbox);
    Receiver receiver(socket, inbox, checks);

    std::vector<NewRow> newRows;
    std::vector<ConsoleState> states;
    QTimer batches;
    QObject::connect(&batches, &QTimer::timeout, &window, [&] {
        inbox.take(newRows, states);
        if (newRows.empty() && states.empty())
            return;
        const bool added = !newRows.empty();
        rows.apply(newRows, states);
        if (added)
            status->setText(QStringLiteral("Tìm thấy %1 thiết bị").arg(rows.rowCount()));
    });
    batches.start(100);

    window.show();
    QTimer::singleShot(0, &window, [socket] { broadcastPing(socket); });
    return application.exec();
}
