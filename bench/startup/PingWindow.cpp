// The yardstick for korvane's time to its first ping: a Qt Widgets window
// with the same kinds of widgets (title, status line, two buttons, search
// field, list, a panel of captions and values, console button) that
// broadcasts the same discovery ping on its first turn of the event loop
// from a plain socket, and then waits to be killed, as korvane does.

#include "services/common/ZelvoxaServices.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void broadcastPing()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2689);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::perror("ping window: bind");
        return;
    }
    const auto frame = KeServices::Common::ZelvoxaServices::packagesByte(
        std::vector<std::uint8_t>{'z', 'e', 'l', 'v', 'o', 'x', 'a'});
    address.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    if (::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
        std::perror("ping window: sendto");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("korvane"));
    window.resize(480, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Thiết bị trong mạng")));
    layout->addWidget(new QLabel(QStringLiteral("Đang tìm thiết bị…")));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("&Làm mới")));
    buttons->addWidget(new QPushButton(QStringLiteral("&Kiểm tra cập nhật")));
    layout->addLayout(buttons);
    auto* search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("Tìm theo tên hoặc địa chỉ"));
    layout->addWidget(search);
    auto* list = new QListView;
    list->setUniformItemSizes(true);
    list->setModel(new QStringListModel(list));
    layout->addWidget(list, 1);
    auto* panel = new QScrollArea;
    panel->setWidgetResizable(true);
    auto* grid = new QWidget;
    auto* captions = new QGridLayout(grid);
    const char* const names[] = {"Tên", "Tên thật", "Địa chỉ", "Địa chỉ MAC", "Nhà sản xuất", "Giao diện mạng",
                                 "Trang quản trị"};
    int row = 0;
    for (const char* name : names) {
        captions->addWidget(new QLabel(QString::fromUtf8(name)), row, 0);
        captions->addWidget(new QLabel(QStringLiteral("—")), row++, 1);
    }
    panel->setWidget(grid);
    layout->addWidget(panel);
    layout->addWidget(new QPushButton(QStringLiteral("&Mở trang quản trị")));
    window.show();
    QTimer::singleShot(0, &window, broadcastPing);
    return application.exec();
}
