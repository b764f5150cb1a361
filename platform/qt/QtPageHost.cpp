#include "platform/qt/QtPageHost.h"

#include "libs/DisplayText.h"
#include "platform/qt/QtAppBarToggleButton.h"
#include "platform/qt/QtButton.h"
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

// The label wraps what it shows; the tooltip holds all of it. Name and
// description are set, not left to the text and tooltip: a change of either
// reaches a screen reader, which would otherwise keep the previous device's.
void showValue(QLabel& label, const QString& text)
{
    const QString shown = KeLibs::displayText(text);
    label.setText(shown);
    label.setToolTip(shown);
    label.setAccessibleName(shown);
    label.setAccessibleDescription(shown);
}

// Each line shown as one line of its own; hidden when there is none.
void showLines(QLabel& label, const QStringList& lines)
{
    const QString shown = lines.join(u'\n');
    label.setText(shown);
    label.setToolTip(shown);
    label.setAccessibleName(shown);
    label.setAccessibleDescription(shown);
    label.setVisible(!lines.isEmpty());
}

void showOptional(QLabel& label, const QString& text)
{
    showValue(label, text);
    label.setVisible(!text.isEmpty());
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

    ui_->sortOrder->announceChangesThrough(ui_->statusLine->label().notification());

    grid_ = std::make_unique<QtGrid>(*ui_->GridControlPanels);
    updateList_ = std::make_unique<QtButton>(*ui_->btnUpdateList);
    list_ = std::make_unique<QtListView>(*ui_->listViewDevices);
    connectFilter();
    // The console button sits under the panel's scrolling details, so long
    // details never push it out of sight.
    panel_ = std::make_unique<QtScrollViewer>(*ui_->ControlPanels, ui_->btnOpenConsole);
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
    showValue(*ui_->labelName, panel.name);
    showValue(*ui_->labelRealName, panel.realName);
    showValue(*ui_->labelAddress, panel.address);
    showValue(*ui_->labelMac, panel.mac);
    showValue(*ui_->labelVendor, panel.vendor);
    showValue(*ui_->labelInterface, panel.interfaceName);
    showValue(*ui_->labelConsole, panel.console);
    // The rename within this run and the changes since the last visit share a line.
    QStringList before;
    for (const QString& lines : {panel.previousName, panel.earlier}) {
        for (const QString& line : lines.split(u'\n', Qt::SkipEmptyParts))
            before << KeLibs::displayText(line);
    }
    showLines(*ui_->labelPreviousName, before);
    // A disabled button takes no focus: its tooltip and description say why.
    ui_->btnOpenConsole->setEnabled(panel.consoleUnavailable.isEmpty());
    ui_->btnOpenConsole->setToolTip(panel.consoleUnavailable);
    ui_->btnOpenConsole->setAccessibleDescription(panel.consoleUnavailable);
    showOptional(*ui_->labelDuplicate, panel.duplicate);
    showOptional(*ui_->labelSubnetNote, panel.subnetNote);
    showOptional(*ui_->labelRouteAdd, panel.routeAdd);
    showOptional(*ui_->labelRouteRemove, panel.routeRemove);
    const bool foreign = !panel.routeAdd.isEmpty();
    ui_->btnCopyRoute->setVisible(foreign);
    ui_->captionRouteRemove->setVisible(foreign);
}

void QtPageHost::ClearDevice()
{
    ShowDevice({});
}

} // namespace korvane::platform
