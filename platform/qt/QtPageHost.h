#pragma once

#include "platform/DevicePanel.h"
#include "platform/Page.h"
#include "platform/qt/QtControlKeys.h"
#include "platform/qt/QtFocusSpokenFirst.h"
#include "platform/qt/QtWindowKeysFirst.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QShortcut;

namespace Ui {
class MainPage;
}

namespace korvane::platform {

class QtAppBarToggleButton;
class QtButton;
class QtGrid;
class QtListView;
class QtPageControls;
class QtScrollViewer;
class QtTextBlock;

// Hosts the page's markup (MainPage.ui) as a widget and raises the page's key
// releases. The widget may be handed to a window, which then owns it.
class QtPageHost final : public PageHost {
public:
    explicit QtPageHost(Dispatcher& dispatcher);
    ~QtPageHost() override;

    QtPageHost(const QtPageHost&) = delete;
    QtPageHost& operator=(const QtPageHost&) = delete;

    // Loads the markup once; later calls connect nothing.
    void LoadComponent(ComponentConnector& page) override;
    void SetKeyUp(std::function<void(int virtualKey)> handler) override;
    void SetAccelerators(std::vector<KeyboardAccelerator> accelerators) override;
    void SetSearchKeys(const ControlKeys& keys) override;
    Dispatcher& GetDispatcher() override;

    // The page widget, or none before LoadComponent.
    QWidget* widget() const { return widget_; }
    // The controls of the window's own features, or none before LoadComponent.
    QtPageControls* controls() const { return controls_.get(); }

    // What the control panel shows of the selected device: its details as
    // the lines of one read-only text, each value shown as plain display
    // text after its caption; the sentences a device may need (an earlier
    // name, a shared address, a route to add) only when it has them.
    void ShowDevice(const DevicePanel& panel);
    void ClearDevice();

private:
    class KeyFilter;
    class EscapeClears final : public QObject {
    public:
        bool eventFilter(QObject* watched, QEvent* event) override;
    };

    void connectFilter();

    Dispatcher& dispatcher_;
    std::function<void(int)> keyUp_;
    std::unique_ptr<KeyFilter> keyFilter_;
    EscapeClears escapeClears_; // these before the widgets they filter
    QtFocusSpokenFirst focusSpokenFirst_;
    QtWindowKeysFirst windowKeysFirst_;
    std::unique_ptr<Ui::MainPage> ui_;
    QPointer<QWidget> widget_;
    std::unique_ptr<QtGrid> grid_;
    std::unique_ptr<QtButton> updateList_;
    std::unique_ptr<QtListView> list_;
    std::unique_ptr<QtScrollViewer> panel_;
    std::unique_ptr<QtButton> console_;
    std::unique_ptr<QtButton> copyRoute_;
    std::unique_ptr<QtAppBarToggleButton> checkUpdate_;
    std::unique_ptr<QtTextBlock> status_;
    std::unique_ptr<QtPageControls> controls_;
    std::vector<QPointer<QShortcut>> accelerators_; // owned by the page widget
    QtControlKeys searchKeys_;
};

} // namespace korvane::platform
