#include "tests/fakes/FakeChoiceBox.h"

namespace korvane::fakes {

void FakeChoiceBox::pick(int choice)
{
    index = choice;
    if (handler_)
        handler_(choice);
}

} // namespace korvane::fakes
