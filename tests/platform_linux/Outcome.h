#pragma once

#include "platform/Async.h"
#include "platform/EventLoopDispatcher.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// What an awaited operation ended with, filled in by `awaitInto`.
template <class T>
struct Outcome {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
};

template <class T>
korvane::platform::Task awaitInto(korvane::platform::Async<T> pending, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await pending;
            outcome->value = true;
        } else {
            outcome->value = co_await pending;
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Awaits on the calling thread's loop; nothing when it did not end in time.
template <class T>
Outcome<T> settle(korvane::platform::EventLoopDispatcher& loop, korvane::platform::Async<T> pending)
{
    auto outcome = std::make_shared<Outcome<T>>();
    awaitInto(std::move(pending), outcome);
    loop.runUntil([&] { return outcome->done; }, std::chrono::seconds(5));
    return std::move(*outcome);
}
