#include "tests/fakes/FakeTextField.h"

namespace korvane::fakes {

void FakeTextField::type(const QString& typed)
{
    text = typed;
    if (edited_)
        edited_();
}

void FakeTextField::leave()
{
    if (finished_)
        finished_();
}

} // namespace korvane::fakes
