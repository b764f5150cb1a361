#include "platform/qt/QtGrid.h"

namespace korvane::platform {

QtGrid::QtGrid(QWidget& widget) : widget_(widget) {}

} // namespace korvane::platform
