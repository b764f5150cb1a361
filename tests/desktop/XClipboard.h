#pragma once

#include <QString>

#include <optional>

// What another program (xclip) reads from the X selection "clipboard" or
// "primary" while this one keeps serving it from its event loop.
std::optional<QString> readByAnotherProgram(const char* selection);
