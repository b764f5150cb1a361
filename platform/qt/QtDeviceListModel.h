#pragma once

#include <QAbstractListModel>

namespace korvane::platform {

class ItemsSource;
struct ListItem;

// The rows of an ItemsSource, read in place: the model copies nothing. It
// shows the rows the view has been told of; rows the source gained since
// appear on showAppended, as one insertion.
class QtDeviceListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        DetailRole = Qt::UserRole + 1, // the address
        RealNameRole,                  // the device name
        StaleRole,                     // bool: did not answer the latest search
        DetailLineRole,                // the second line as drawn
        ModelRole,                     // the model code
        InterfaceRole,                 // the link
        NoteRole,                      // the user's note, its lines kept
        AbsentRole,                    // bool: remembered, did not answer in this run
        SectionRole,                   // the heading of an absent row's group
        HiddenRole,                    // bool: its device is listed in another row
    };

    explicit QtDeviceListModel(QObject* parent = nullptr);

    // Resets the model; the selection model then clears itself without a signal.
    void setSource(const ItemsSource* source);
    const ItemsSource* source() const { return source_; }

    // Tells the views of the rows the source gained since the last call.
    void showAppended();
    // Tells the views that rows first..last (source rows) read differently.
    void refresh(std::size_t first, std::size_t last);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // What the second line of a row that did not answer adds to its address.
    static QString staleMark();
    // The second line: the address, the row's marks, then the stale mark.
    static QString detailLine(const ListItem& item);
    // The note as shown: each line by the display rules, the breaks kept.
    static QString noteText(const QString& note);

private:
    int sourceCount() const;

    const ItemsSource* source_ = nullptr;
    int shown_ = 0;
};

} // namespace korvane::platform
