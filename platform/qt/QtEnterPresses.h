#pragma once

class QAbstractButton;

namespace korvane::platform {

// Enter and the keypad's Enter press the focused button, as Space does: a
// push button outside a dialog and a tool button answer only Space by
// themselves. The shortcuts belong to the button.
void pressOnEnter(QAbstractButton& button);

} // namespace korvane::platform
