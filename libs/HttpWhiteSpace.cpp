#include "libs/HttpWhiteSpace.h"

namespace KeLibs {

bool isHttpWhiteSpace(char16_t c)
{
    return c == u' ' || c == u'\t';
}

} // namespace KeLibs
