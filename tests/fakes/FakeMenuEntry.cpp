#include "tests/fakes/FakeMenuEntry.h"

namespace korvane::fakes {

void FakeMenuEntry::choose()
{
    if (!enabled)
        return;
    if (checkable_)
        checked = !checked;
    if (handler_)
        handler_();
}

} // namespace korvane::fakes
