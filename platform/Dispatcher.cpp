#include "platform/Dispatcher.h"

#include "platform/Log.h"

#include <exception>

namespace korvane::platform {

namespace {
thread_local Dispatcher* currentDispatcher = nullptr;
}

Dispatcher::~Dispatcher() = default;

Dispatcher* Dispatcher::current()
{
    return currentDispatcher;
}

void Dispatcher::makeCurrent(Dispatcher* dispatcher)
{
    currentDispatcher = dispatcher;
}

void Dispatcher::releaseCurrent(Dispatcher* dispatcher)
{
    if (currentDispatcher == dispatcher)
        currentDispatcher = nullptr;
}

} // namespace korvane::platform
