#pragma once

// The page's view of its markup: elements the markup loader hands to the
// page's Connect, and the page host that loads the markup and raises key events.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::platform {

class Dispatcher;

enum class Visibility { Visible = 0, Collapsed = 1 };

// Key codes as the page sees them (the values of the platform's virtual keys).
enum class VirtualKey : int { F10 = 121, F11 = 122, F12 = 123 };

class UIElement {
public:
    virtual ~UIElement() = default;
};

class Grid : public UIElement {};

// A line of plain text that a screen reader reads by its text.
class TextBlock : public UIElement {
public:
    virtual void SetText(const QString& text) = 0;
    virtual QString GetText() const = 0;
    // Has a screen reader say the text now, wherever the focus is. Shows nothing.
    virtual void Announce(const QString& text) = 0;
};

class ScrollViewer : public UIElement {
public:
    virtual void SetVisibility(Visibility visibility) = 0;
    virtual Visibility GetVisibility() const = 0;
};

// Keys in QKeySequence's portable text ("F5", "Ctrl+R", "Alt+L").
struct ControlKeys {
    std::vector<QString> Accelerators; // press the control from anywhere in its window
    QString AccessKey = {};            // its mnemonic; its text gains no "&"
};

class ButtonBase : public UIElement {
public:
    // Raised on the UI thread for each click. One handler; setting replaces it.
    virtual void SetClick(std::function<void()> handler) = 0;

    // Keys that click the button while it is shown, named in its tooltip;
    // the access key is also offered to a screen reader. Setting replaces them.
    virtual void SetKeys(const ControlKeys& keys) = 0;
};

class Button : public ButtonBase {};

// The update button: a command like any button, with no checked state.
class AppBarToggleButton : public ButtonBase {};

// One row as the list view shows it.
struct ListItem {
    QString Title;    // display name
    QString Detail;   // address
    QString RealName = {}; // device name, matched by the view's filter
    bool Stale = false; // did not answer the latest search
    QStringList Marks = {}; // after the address: what the host found of the device
    QString Model = {};     // the model code the device name begins with
    QString Interface = {}; // the link its answers come on
    QString Note = {};      // the user's, plain text of any lines; matched by the filter
    // A device the history remembers that has not answered in this run:
    // listed below the answering rows, dimmed, under the heading `Section`.
    bool Absent = false;
    QString Section = {};
    bool Hidden = false; // its device is listed in another row
};

// One entry of a row's context menu.
struct ListCommand {
    QString Label;
    std::function<void()> Invoked;
    QString Shortcut = {}; // the key that does the same, shown beside the label
    std::function<bool()> Available = {}; // asked as the menu opens on a row; none: always
};

// What a list view shows, read in place on the UI thread: the source owns the
// rows and the view keeps no copy, so binding costs nothing per row.
class ItemsSource {
public:
    virtual ~ItemsSource() = default;
    virtual std::size_t Count() const = 0;
    virtual ListItem ItemAt(std::size_t index) const = 0;
    // Whether any row has been Absent or Hidden: until then the view keeps to
    // the plain order and uniform rows, which cost least per arrival.
    virtual bool Sectioned() const { return false; }
};

class ListView : public UIElement {
public:
    // None empties the view and drops its selection, which is reported as a
    // selection change. The source must outlive its binding.
    virtual void SetItemsSource(const ItemsSource* source) = 0;

    // The bound source grew at its end. The view shows the new rows soon, in
    // one update however many arrive meanwhile, and keeps its selection.
    virtual void ItemsAppended() = 0;

    // A row of the bound source now reads differently.
    virtual void ItemChanged(std::size_t index) = 0;
    // So do rows first..last, in one update however many they are.
    virtual void ItemsChanged(std::size_t first, std::size_t last) = 0;

    // The selected row of the bound source, or none.
    virtual std::optional<std::size_t> SelectedIndex() const = 0;

    // Selects the row, brought into sight, as a click on it would; a row the
    // filter hides is left alone. Tells whether it is selected.
    virtual bool Select(std::size_t index) = 0;

    // Raised on the UI thread after the selection changed.
    virtual void SetSelectionChanged(std::function<void()> handler) = 0;

    // Raised when the user opens the selected row (Enter, double click).
    virtual void SetItemInvoked(std::function<void()> handler) = 0;

    // Raised when the user copies the selected row (the copy key).
    virtual void SetCopyRequested(std::function<void()> handler) = 0;

    // What a row's context menu offers, acting on the row it was opened on,
    // which the view selects first.
    virtual void SetContextCommands(std::vector<ListCommand> commands) = 0;

    // Raised when the user's filter text changes, and when rows reach the view
    // while it filters: the text, the rows it shows, and the rows it holds.
    virtual void SetFilterChanged(std::function<void(const QString& text, std::size_t shown, std::size_t listed)> handler) = 0;
};

// Keys that run a command of the page.
struct KeyboardAccelerator {
    std::vector<QString> Keys;
    std::function<void()> Invoked;
};

// The page's side of markup loading.
class ComponentConnector {
public:
    virtual ~ComponentConnector() = default;
    virtual void Connect(int connectionId, UIElement* target) = 0;
};

// The page as the toolkit hosts it.
class PageHost {
public:
    virtual ~PageHost() = default;

    // Creates the markup's elements and calls Connect for each connected one.
    virtual void LoadComponent(ComponentConnector& page) = 0;

    // Raised on the UI thread when a key is released within the page.
    virtual void SetKeyUp(std::function<void(int virtualKey)> handler) = 0;

    // Keys the page's window answers wherever its focus is. Setting replaces them.
    virtual void SetAccelerators(std::vector<KeyboardAccelerator> accelerators) = 0;

    // Keys that move the focus to the window's own search field, named in its
    // tooltip. Setting replaces them.
    virtual void SetSearchKeys(const ControlKeys& keys) = 0;

    // The dispatcher of the page's UI thread.
    virtual Dispatcher& GetDispatcher() = 0;
};

} // namespace korvane::platform
