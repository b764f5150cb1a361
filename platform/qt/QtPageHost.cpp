#include "platform/qt/QtPageHost.h"

#include "libs/DisplayText.h"
#include "platform/qt/QtAppBarToggleButton.h"
#include "platform/qt/QtButton.h"
#include "platform/qt/QtDeviceDetails.h"
#include "platform/qt/QtGrid.h"
#include "platform/qt/QtListView.h"
#include "platform/qt/QtNotification.h"
#include "platform/qt/QtPageControls.h"
#include "platform/qt/QtScrollViewer.h"
#include "platform/qt/QtSpokenComboBox.h"
#include "platform/qt/QtStatusLabel.h"
#include "platform/qt/QtStatusLine.h"
#include "platform/qt/QtTextBlock.h"
#include "platform/qt/QtVirtualKey.h"
#include "ui_MainPage.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>
#include <QWindow>

namespace korvane::platform {

// Sees every key release of the page's window once, as the window system
// delivers it, before any widget can accept it.
class QtPageHost::KeyFilter final : public QObject {
public:
    explicit KeyFilter(QtPageHost& host) : host_(host) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyRelease || !watched->isWindowType() || !host_.keyUp_ || !host_.widget_)
            return false;
        if (watched != host_.widget_->window()->windowHandle())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat())
            return false;
        // Not consumed: the release goes on to the widgets as usual.
        host_.keyUp_(virtualKeyOf(key->key()));
        return false;
    }

private:
    QtPageHost& host_;
};

namespace {

using Line = QtDeviceDetails::Line;

// Each line of a multi-line value as a sentence of its own.
void addSentences(QList<Line>& lines, const QString& text)
{
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        lines.append({QString(), KeLibs::displayText(line)});
}

QList<Line> detailLines(const DevicePanel& panel)
{
    QList<Line> lines{
        {QStringLiteral("Tên hiển thị"), KeLibs::displayText(panel.name)},
        {QStringLiteral("Tên thiết bị"), KeLibs::displayText(panel.realName)},
        {QStringLiteral("Địa chỉ"), KeLibs::displayText(panel.address)},
        {QStringLiteral("Địa chỉ MAC"), KeLibs::displayText(panel.mac)},
        {QStringLiteral("Nhà sản xuất"), KeLibs::displayText(panel.vendor)},
        {QStringLiteral("Giao diện mạng"), KeLibs::displayText(panel.interfaceName)},
        {QStringLiteral("Trang quản trị"), KeLibs::displayText(panel.console)},
    };
    // The rename within this run and the changes since the last visit.
    addSentences(lines, panel.previousName);
    addSentences(lines, panel.earlier);
    addSentences(lines, panel.duplicate);
    addSentences(lines, panel.subnetNote);
    addSentences(lines, panel.routeAdd);
    if (!panel.routeRemove.isEmpty())
        lines.append({QStringLiteral("Gỡ đường đi khi xong"), KeLibs::displayText(panel.routeRemove)});
    return lines;
}

} // namespace

// Escape in the search field clears it; in an empty field it goes on as usual.
bool QtPageHost::EscapeClears::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return false;
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || field->text().isEmpty())
        return false;
    field->clear();
    return true;
}

QtPageHost::QtPageHost(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

QtPageHost::~QtPageHost()
{
    if (keyFilter_)
        QCoreApplication::instance()->removeEventFilter(keyFilter_.get());
    // The element wrappers refer to the widgets, so they go first.
    controls_.reset();
    status_.reset();
    checkUpdate_.reset();
    copyRoute_.reset();
    console_.reset();
    panel_.reset();
    list_.reset();
    updateList_.reset();
    grid_.reset();
    delete widget_.data();
}

void QtPageHost::LoadComponent(ComponentConnector& page)
{
    if (ui_)
        return;
    ui_ = std::make_unique<Ui::MainPage>();
    widget_ = new QWidget;
    ui_->setupUi(widget_);
    // Device names and addresses come from the network: never rich text.
    for (auto* label : widget_->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);

    // The page's text fields: named when first focused, and the window's keys pass through them.
    for (QWidget* field : {static_cast<QWidget*>(ui_->textFilter), static_cast<QWidget*>(ui_->editNote),
                           static_cast<QWidget*>(ui_->editSiteName)}) {
        field->installEventFilter(&focusSpokenFirst_);
        field->installEventFilter(&windowKeysFirst_);
    }
    // The details take the arrow keys and Ctrl+A, Ctrl+C; the window's keys stay the window's there too.
    ui_->textDetails->installEventFilter(&windowKeysFirst_);

    ui_->sortOrder->announceChangesThrough(ui_->statusLine->label().notification());

    grid_ = std::make_unique<QtGrid>(*ui_->GridControlPanels);
    updateList_ = std::make_unique<QtButton>(*ui_->btnUpdateList);
    list_ = std::make_unique<QtListView>(*ui_->listViewDevices);
    connectFilter();
    panel_ = std::make_unique<QtScrollViewer>(*ui_->ControlPanels);
    console_ = std::make_unique<QtButton>(*ui_->btnOpenConsole);
    copyRoute_ = std::make_unique<QtButton>(*ui_->btnCopyRoute);
    checkUpdate_ = std::make_unique<QtAppBarToggleButton>(*ui_->btnCheckUpdate);
    status_ = std::make_unique<QtTextBlock>(ui_->statusLine->label());
    controls_ = std::make_unique<QtPageControls>(*ui_);

    page.Connect(1, grid_.get());
    page.Connect(2, updateList_.get());
    page.Connect(3, list_.get());
    page.Connect(4, panel_.get());
    page.Connect(5, console_.get());
    page.Connect(6, checkUpdate_.get());
    page.Connect(7, status_.get());
    page.Connect(8, copyRoute_.get());
}

// The filter is the window's own: it changes what the list shows, never the
// page's list or its order.
void QtPageHost::connectFilter()
{
    QLineEdit* field = ui_->textFilter;
    QObject::connect(field, &QLineEdit::textChanged, field, [this](const QString& text) {
        if (list_)
            list_->setFilterText(text);
    });
    // The order too: its choices stand in the order of QtDeviceFilterModel::Order.
    QComboBox* order = ui_->sortOrder;
    QObject::connect(order, &QComboBox::currentIndexChanged, order, [this](int index) {
        if (list_ && index >= 0)
            list_->setOrder(static_cast<QtDeviceFilterModel::Order>(index));
    });
    field->installEventFilter(&escapeClears_);
    // The field's own clear button, named for a screen reader.
    for (auto* button : field->findChildren<QToolButton*>())
        button->setAccessibleName(QStringLiteral("Xoá nội dung tìm kiếm"));
}

void QtPageHost::SetKeyUp(std::function<void(int virtualKey)> handler)
{
    keyUp_ = std::move(handler);
    if (keyFilter_)
        return;
    keyFilter_ = std::make_unique<KeyFilter>(*this);
    QCoreApplication::instance()->installEventFilter(keyFilter_.get());
}

void QtPageHost::SetAccelerators(std::vector<KeyboardAccelerator> accelerators)
{
    for (const QPointer<QShortcut>& shortcut : accelerators_)
        delete shortcut.data();
    accelerators_.clear();
    if (!widget_)
        return;
    for (const KeyboardAccelerator& accelerator : accelerators) {
        for (const QString& keys : accelerator.Keys) {
            auto* shortcut = new QShortcut(QKeySequence(keys, QKeySequence::PortableText), widget_);
            shortcut->setContext(Qt::WindowShortcut);
            QObject::connect(shortcut, &QShortcut::activated, widget_, accelerator.Invoked);
            accelerators_.emplace_back(shortcut);
        }
    }
}

void QtPageHost::SetSearchKeys(const ControlKeys& keys)
{
    if (!ui_)
        return;
    QLineEdit* field = ui_->textFilter;
    searchKeys_.set(*field, keys, [field] {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    });
}

Dispatcher& QtPageHost::GetDispatcher()
{
    return dispatcher_;
}

void QtPageHost::ShowDevice(const DevicePanel& panel)
{
    if (!ui_)
        return;
    ui_->textDetails->setLines(detailLines(panel));
    // A disabled button takes no focus: its tooltip and description say why.
    ui_->btnOpenConsole->setEnabled(panel.consoleUnavailable.isEmpty());
    ui_->btnOpenConsole->setToolTip(panel.consoleUnavailable);
    ui_->btnOpenConsole->setAccessibleDescription(panel.consoleUnavailable);
    ui_->btnCopyRoute->setVisible(!panel.routeAdd.isEmpty());
}

void QtPageHost::ClearDevice()
{
    ShowDevice({});
}

} // namespace korvane::platform
