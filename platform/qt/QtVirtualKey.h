#pragma once

namespace korvane::platform {

// The platform virtual-key number of a Qt key (F11 -> 122). Keys without a
// number of their own give 0, which matches no key the page looks for.
int virtualKeyOf(int qtKey);

} // namespace korvane::platform
