#pragma once

namespace korvane::platform {

// Gives the widgets that Qt would present by a generic role the role a screen
// reader looks for: the window a frame, the status line a status bar, its
// notification a notification. Once per process; later calls do nothing.
// Before the widgets are first queried, since Qt keeps the first answer.
void installAccessibleRoles();

} // namespace korvane::platform
