#include "tests/fakes/FakeClipboard.h"

namespace korvane::fakes {

void FakeClipboard::SetText(const QString& text)
{
    texts.push_back(text);
}

} // namespace korvane::fakes
