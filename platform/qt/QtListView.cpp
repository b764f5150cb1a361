#include "platform/qt/QtListView.h"

#include "platform/qt/QtDeviceFilterModel.h"
#include "platform/qt/QtDeviceItemDelegate.h"
#include "platform/qt/QtDeviceListModel.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace korvane::platform {

// The keys the list answers itself: Enter opens, the copy key copies the
// address (not the display name, as the view would), the menu key opens the
// context menu at the current row.
class QtListView::Input final : public QObject {
public:
    explicit Input(QtListView& list) : list_(list) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            // Qt tells of the current row before it tells of the list itself,
            // so a screen reader would end on "list" and never say the row.
            QTimer::singleShot(0, list_.model_.get(), [list = &list_] { list->announceCurrent(); });
            return false;
        }
        // The window system's menu key arrives as a context menu request.
        if (event->type() == QEvent::ContextMenu
            && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            list_.openAtCurrent();
            return true;
        }
        if (event->type() == QEvent::ShortcutOverride) {
            // Ahead of any window shortcut that would take the copy key.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Copy)) {
                key->accept();
                return true;
            }
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            if (list_.copyRequested_ && list_.selectCurrent())
                list_.copyRequested_();
            return true;
        }
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            if (list_.itemInvoked_ && list_.selectCurrent())
                list_.itemInvoked_();
            return true;
        }
        if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
            list_.openAtCurrent();
            return true;
        }
        return false;
    }

private:
    QtListView& list_;
};

QtListView::QtListView(QListView& view)
    : view_(view), model_(std::make_unique<QtDeviceListModel>()), filter_(std::make_unique<QtDeviceFilterModel>()),
      input_(std::make_unique<Input>(*this)), flushTimer_(std::make_unique<QTimer>())
{
    // Without uniform sizes the view measures every row on each change; at
    // ten thousand rows one addition then costs several frames.
    view_.setUniformItemSizes(true);
    view_.setSelectionMode(QAbstractItemView::SingleSelection);
    view_.setSelectionBehavior(QAbstractItemView::SelectRows);
    view_.setItemDelegate(new QtDeviceItemDelegate(&view_));
    view_.setContextMenuPolicy(Qt::CustomContextMenu);
    filter_->setSourceModel(model_.get());
    view_.setModel(filter_.get());
    view_.installEventFilter(input_.get());
    QObject::connect(filter_.get(), &QAbstractItemModel::rowsAboutToBeInserted, model_.get(),
                     [this](const QModelIndex&, int first, int) { noteInsertion(first); });

    flushTimer_->setSingleShot(true);
    flushTimer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(flushTimer_.get(), &QTimer::timeout, model_.get(), [this] { flush(); });
    // The model is each connection's context: once it is gone, nothing reaches this object.
    QObject::connect(view_.selectionModel(), &QItemSelectionModel::selectionChanged, model_.get(),
                     [this] { raiseSelectionChanged(); });
    QObject::connect(&view_, &QAbstractItemView::doubleClicked, model_.get(), [this](const QModelIndex& row) {
        if (row.isValid() && itemInvoked_ && selectCurrent())
            itemInvoked_();
    });
    QObject::connect(&view_, &QWidget::customContextMenuRequested, model_.get(), [this](const QPoint& position) {
        const QModelIndex row = view_.indexAt(position);
        if (row.isValid())
            openContextMenu(row, view_.viewport()->mapToGlobal(position), false);
    });
}

// Touches no widget: the view may already be gone with its window.
QtListView::~QtListView()
{
    delete menu_.data();
}

void QtListView::SetItemsSource(const ItemsSource* source)
{
    const bool hadSelection = view_.selectionModel()->hasSelection();
    flushTimer_->stop();
    changedFirst_ = SIZE_MAX;
    model_->setSource(source);
    if (hadSelection)
        raiseSelectionChanged();
}

void QtListView::ItemsAppended()
{
    scheduleFlush();
}

void QtListView::ItemChanged(std::size_t index)
{
    changedFirst_ = std::min(changedFirst_, index);
    changedLast_ = std::max(changedLast_, index);
    scheduleFlush();
}

void QtListView::ItemsChanged(std::size_t first, std::size_t last)
{
    if (first > last)
        return;
    changedFirst_ = std::min(changedFirst_, first);
    changedLast_ = std::max(changedLast_, last);
    scheduleFlush();
}

// The first change after a quiet interval shows at the next turn of the event
// loop; later ones wait for the interval to pass, so a flood costs the view
// one update per interval.
void QtListView::scheduleFlush()
{
    if (flushTimer_->isActive())
        return;
    const qint64 since = sinceFlush_.isValid() ? sinceFlush_.elapsed() : UpdateIntervalMs;
    flushTimer_->start(static_cast<int>(std::clamp<qint64>(UpdateIntervalMs - since, 0, UpdateIntervalMs)));
}

// Rows inserted after the last row in sight leave every visible row where it
// was; only the scroll bar changes.
void QtListView::noteInsertion(int first)
{
    const QModelIndex lastInSight = view_.indexAt(view_.viewport()->rect().bottomLeft());
    insertedInSight_ = insertedInSight_ || !lastInSight.isValid() || first <= lastInSight.row();
}

void QtListView::flush()
{
    sinceFlush_.start();
    insertedInSight_ = false;
    const int before = filter_->rowCount();
    model_->showAppended();
    if (!filter_->sectioned() && model_->source() && model_->source()->Sectioned())
        showSections();
    if (!insertedInSight_ && filter_->rowCount() > before)
        layOutWithoutRepaint();
    if (changedFirst_ != SIZE_MAX) {
        model_->refresh(changedFirst_, changedLast_);
        announceChanged(changedFirst_, changedLast_);
    }
    changedFirst_ = SIZE_MAX;
    changedLast_ = 0;
    if (!filterText_.isEmpty())
        raiseFilterChanged();
}

// The heading above the absent rows makes the first of them taller: rows are
// measured one by one from now on.
void QtListView::showSections()
{
    view_.setUniformItemSizes(false);
    filter_->setSectioned();
}

// QListView lays out again after any insertion and then repaints its whole
// viewport: with a full list, every visible row once an update interval,
// though none of them moved. The layout is done here at once, with the
// viewport's updates held so that its closing repaint is dropped; the scroll
// bars are widgets of their own and still repaint.
void QtListView::layOutWithoutRepaint()
{
    QWidget* viewport = view_.viewport();
    if (!viewport->updatesEnabled())
        return;
    viewport->setAttribute(Qt::WA_UpdatesDisabled, true);
    view_.doItemsLayout();
    viewport->setAttribute(Qt::WA_UpdatesDisabled, false);
}

void QtListView::announceCurrent()
{
    const QModelIndex current = view_.currentIndex();
    if (!QAccessible::isActive() || !view_.hasFocus() || !current.isValid())
        return;
    QAccessibleEvent event(&view_, QAccessible::Focus);
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
}

void QtListView::raiseFilterChanged() const
{
    if (filterChanged_)
        filterChanged_(filterText_, static_cast<std::size_t>(filter_->rowCount()),
                       static_cast<std::size_t>(model_->rowCount()));
}

// A screen reader keeps what it read of a row; a changed mark must reach it
// as a changed description, or it keeps reading the old one.
// Only the rows in sight and the current one are told of: a screen reader
// reads the others when it reaches them, and one change to a whole flood of
// rows (the history marking each new) would send an event for every row.
void QtListView::announceChanged(std::size_t first, std::size_t last)
{
    const int shown = filter_->rowCount();
    if (!QAccessible::isActive() || shown == 0)
        return;
    const QRect sight = view_.viewport()->rect();
    const QModelIndex top = view_.indexAt(sight.topLeft() + QPoint(1, 1));
    const QModelIndex bottom = view_.indexAt(QPoint(sight.left() + 1, sight.bottom() - 1));
    const int from = top.isValid() ? top.row() : 0;
    const int to = bottom.isValid() ? bottom.row() : shown - 1;
    const auto announce = [&](int row) {
        const QModelIndex source = filter_->mapToSource(filter_->index(row, 0));
        if (!source.isValid() || static_cast<std::size_t>(source.row()) < first
            || static_cast<std::size_t>(source.row()) > last)
            return;
        QAccessibleEvent event(&view_, QAccessible::DescriptionChanged);
        event.setChild(row);
        QAccessible::updateAccessibility(&event);
    };
    for (int row = from; row <= to; ++row)
        announce(row);
    const QModelIndex current = view_.currentIndex();
    if (current.isValid() && (current.row() < from || current.row() > to))
        announce(current.row());
}

std::optional<std::size_t> QtListView::SelectedIndex() const
{
    const auto rows = view_.selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    const QModelIndex row = filter_->mapToSource(rows.front());
    if (!row.isValid())
        return std::nullopt;
    return static_cast<std::size_t>(row.row());
}

bool QtListView::Select(std::size_t index)
{
    // Rows still waiting for the next flush are not in the view yet.
    flush();
    if (index >= static_cast<std::size_t>(model_->rowCount()))
        return false;
    const QModelIndex visible = filter_->mapFromSource(model_->index(static_cast<int>(index)));
    if (!visible.isValid())
        return false;
    view_.setCurrentIndex(visible);
    view_.scrollTo(visible);
    return true;
}

void QtListView::SetSelectionChanged(std::function<void()> handler)
{
    selectionChanged_ = std::move(handler);
}

void QtListView::SetItemInvoked(std::function<void()> handler)
{
    itemInvoked_ = std::move(handler);
}

void QtListView::SetCopyRequested(std::function<void()> handler)
{
    copyRequested_ = std::move(handler);
}

void QtListView::SetContextCommands(std::vector<ListCommand> commands)
{
    commands_ = std::move(commands);
}

void QtListView::SetFilterChanged(std::function<void(const QString&, std::size_t, std::size_t)> handler)
{
    filterChanged_ = std::move(handler);
}

void QtListView::setFilterText(const QString& text)
{
    // The view would hand the selection of a row the filter hides to the next
    // row still shown: another device than the user chose. It goes instead.
    const QModelIndex current = filter_->mapToSource(view_.currentIndex());
    const auto selected = view_.selectionModel()->selectedRows();
    const QModelIndex chosen = selected.isEmpty() ? QModelIndex() : filter_->mapToSource(selected.front());
    if ((current.isValid() && !QtDeviceFilterModel::matches(current, text))
        || (chosen.isValid() && !QtDeviceFilterModel::matches(chosen, text)))
        view_.selectionModel()->clear();
    filter_->setFilterText(text);
    if (text == filterText_)
        return;
    filterText_ = text;
    raiseFilterChanged();
}

void QtListView::setOrder(QtDeviceFilterModel::Order order)
{
    filter_->setOrder(order);
    if (const QModelIndex current = view_.currentIndex(); current.isValid())
        view_.scrollTo(current);
}

void QtListView::raiseSelectionChanged() const
{
    if (selectionChanged_)
        selectionChanged_();
}

bool QtListView::selectCurrent()
{
    const QModelIndex current = view_.currentIndex();
    if (!current.isValid())
        return false;
    if (!view_.selectionModel()->isSelected(current))
        view_.selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    return true;
}

void QtListView::openAtCurrent()
{
    const QModelIndex current = view_.currentIndex();
    if (!current.isValid())
        return;
    const QRect row = view_.visualRect(current);
    openContextMenu(current, view_.viewport()->mapToGlobal(row.center()), true);
}

void QtListView::openContextMenu(const QModelIndex& row, const QPoint& globalPosition, bool fromKeyboard)
{
    if (commands_.empty())
        return;
    view_.selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    delete menu_.data();
    menu_ = new QMenu(&view_);
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    for (const ListCommand& command : commands_) {
        // Plain text: an ampersand in a label would become a shortcut.
        QString label = command.Label;
        label.replace(u'&', QStringLiteral("&&"));
        auto* action = menu_->addAction(label);
        if (!command.Shortcut.isEmpty()) {
            // Named beside the label; the list answers the key itself.
            action->setShortcut(QKeySequence(command.Shortcut, QKeySequence::PortableText));
            action->setShortcutContext(Qt::WidgetShortcut);
            action->setShortcutVisibleInContextMenu(true);
        }
        // Disabled, not left out: a screen reader says it is there and unavailable.
        action->setEnabled(!command.Available || command.Available());
        QObject::connect(action, &QAction::triggered, model_.get(), [invoked = command.Invoked] {
            if (invoked)
                invoked();
        });
    }
    menu_->popup(globalPosition);
    // Opened from the keyboard, the first entry that can be chosen is where
    // the keys go on, and a screen reader says so.
    if (fromKeyboard) {
        const QList<QAction*> entries = menu_->actions();
        const auto usable = std::ranges::find_if(entries, [](const QAction* entry) { return entry->isEnabled(); });
        if (usable != entries.end())
            menu_->setActiveAction(*usable);
    }
}

} // namespace korvane::platform
