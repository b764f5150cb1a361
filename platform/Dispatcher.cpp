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

void Dispatcher::dropQueued(std::mutex& mutex, Queue& high, Queue& normal)
{
    for (;;) {
        Queue droppedHigh;
        Queue droppedNormal;
        {
            std::lock_guard lock(mutex);
            droppedHigh.swap(high);
            droppedNormal.swap(normal);
        }
        if (droppedHigh.empty() && droppedNormal.empty())
            return;
    }
}

} // namespace korvane::platform
