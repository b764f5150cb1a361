#include "platform/qt/QtChoiceBox.h"

#include <QComboBox>

#include <utility>

namespace korvane::platform {

QtChoiceBox::QtChoiceBox(QComboBox& box) : box_(box) {}

QtChoiceBox::~QtChoiceBox()
{
    QObject::disconnect(picked_);
}

int QtChoiceBox::SelectedIndex() const
{
    return box_.currentIndex();
}

void QtChoiceBox::SetSelectedIndex(int index)
{
    box_.setCurrentIndex(index);
}

void QtChoiceBox::SetSelectionChanged(std::function<void(int index)> handler)
{
    QObject::disconnect(picked_);
    if (!handler)
        return;
    // activated, not currentIndexChanged: a pick of the choice already shown
    // counts too, and setting the index from code raises nothing.
    picked_ = QObject::connect(&box_, &QComboBox::activated, &box_, std::move(handler));
}

} // namespace korvane::platform
