#pragma once

namespace KeLibs {

// Space or horizontal tab: the optional white space around and inside HTTP field values.
bool isHttpWhiteSpace(char16_t c);

} // namespace KeLibs
