#pragma once

// The one way asynchronous steps are written here: a coroutine (`Task`) awaits
// an `Async<T>` that some backend completes from any thread. The coroutine goes
// on through the dispatcher of the thread it was started on, so a step begun on
// the UI thread continues on the UI thread; one started on a worker thread
// goes on wherever the operation completed. A coroutine returning `Async<T>`
// always goes on where its operations complete, and whoever awaits its result
// goes on by the rule above.

#include "platform/Dispatcher.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvane::platform {

namespace detail {

struct Void {};

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, Void, T>;

// A suspended coroutine that is resumed once or, if it never is, destroyed
// with the last copy: work dropped unrun leaks nothing.
class SuspendedFrame {
public:
    explicit SuspendedFrame(std::coroutine_handle<> handle) : handle_(handle) {}
    ~SuspendedFrame()
    {
        if (handle_)
            handle_.destroy();
    }
    SuspendedFrame(const SuspendedFrame&) = delete;
    SuspendedFrame& operator=(const SuspendedFrame&) = delete;

    void resume() { std::exchange(handle_, nullptr).resume(); }

private:
    std::coroutine_handle<> handle_;
};

template <class T>
class AsyncState {
public:
    void setValue(Stored<T> value)
    {
        finish([&] { value_.emplace(std::move(value)); });
    }
    void setError(std::exception_ptr error)
    {
        finish([&] { error_ = std::move(error); });
    }

    bool isDone()
    {
        std::lock_guard lock(mutex_);
        return done_;
    }

    // Takes the suspended awaiter, to go on through `home` (or where the
    // result is set) once done. Returns false when already done: the caller
    // goes on at once. An abandoned state ends the awaiter here: the caller
    // must not touch its frame after this returns.
    bool suspend(std::coroutine_handle<> handle, Dispatcher* home)
    {
        {
            std::lock_guard lock(mutex_);
            if (done_)
                return false;
            if (!abandoned_) {
                waiting_ = std::make_shared<SuspendedFrame>(handle);
                home_ = home;
                return true;
            }
        }
        handle.destroy();
        return true;
    }

    // The last completer let go without completing: nothing will resume the
    // awaiter, so it ends, with what its frame holds.
    void abandon()
    {
        std::shared_ptr<SuspendedFrame> waiting;
        {
            std::lock_guard lock(mutex_);
            if (done_)
                return;
            abandoned_ = true;
            waiting = std::move(waiting_);
        }
    }

    Stored<T> take()
    {
        std::lock_guard lock(mutex_);
        if (error_)
            std::rethrow_exception(error_);
        return std::move(*value_);
    }

private:
    template <class F>
    void finish(F store)
    {
        std::shared_ptr<SuspendedFrame> waiting;
        Dispatcher* home = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (done_)
                return;
            store();
            done_ = true;
            waiting = std::move(waiting_);
            home = home_;
        }
        if (!waiting)
            return;
        if (home)
            home->RunAsync(DispatchPriority::Normal, [waiting] { waiting->resume(); });
        else
            waiting->resume();
    }

    std::mutex mutex_;
    bool done_ = false;
    bool abandoned_ = false;
    std::optional<Stored<T>> value_;
    std::exception_ptr error_;
    std::shared_ptr<SuspendedFrame> waiting_;
    Dispatcher* home_ = nullptr;
};

// What every copy of one completer shares: when the last goes uncompleted,
// the state is abandoned.
template <class T>
struct CompleterHold {
    explicit CompleterHold(std::shared_ptr<AsyncState<T>> s) : state(std::move(s)) {}
    ~CompleterHold() { state->abandon(); }
    CompleterHold(const CompleterHold&) = delete;
    CompleterHold& operator=(const CompleterHold&) = delete;

    std::shared_ptr<AsyncState<T>> state;
};

} // namespace detail

// The completing side of an Async<T>. Completing twice keeps the first outcome.
// Dropping every copy uncompleted ends the coroutine awaiting the result
// without resuming it.
template <class T>
class AsyncCompleter {
public:
    explicit AsyncCompleter(std::shared_ptr<detail::CompleterHold<T>> hold)
        : hold_(std::move(hold))
    {
    }

    template <class U = T>
        requires(!std::is_void_v<U>)
    void complete(U value) const
    {
        hold_->state->setValue(std::move(value));
    }
    void complete() const
        requires std::is_void_v<T>
    {
        hold_->state->setValue(detail::Void{});
    }
    void fail(std::exception_ptr error) const { hold_->state->setError(std::move(error)); }

private:
    std::shared_ptr<detail::CompleterHold<T>> hold_;
};

// A result that arrives later. Awaited once; a failure rethrows at the await.
template <class T>
class Async {
public:
    using Completer = AsyncCompleter<T>;

    static std::pair<Async, Completer> create()
    {
        auto state = std::make_shared<detail::AsyncState<T>>();
        return {Async(state), Completer(std::make_shared<detail::CompleterHold<T>>(state))};
    }

    template <class U = T>
        requires(!std::is_void_v<U>)
    static Async completed(U value)
    {
        auto [async, completer] = create();
        completer.complete(std::move(value));
        return async;
    }
    static Async completed()
        requires std::is_void_v<T>
    {
        auto [async, completer] = create();
        completer.complete();
        return async;
    }
    static Async failed(std::exception_ptr error)
    {
        auto [async, completer] = create();
        completer.fail(std::move(error));
        return async;
    }

    // A coroutine that returns an Async goes on wherever each operation it
    // awaits completed, never waiting for a turn of the thread that began it:
    // for steps that touch nothing owned by that thread.
    struct promise_type {
        Dispatcher* home = nullptr;
        std::shared_ptr<detail::AsyncState<T>> state = std::make_shared<detail::AsyncState<T>>();
        // A frame destroyed unfinished ends its own awaiter in turn.
        Completer completer{std::make_shared<detail::CompleterHold<T>>(state)};

        Async get_return_object() { return Async(state); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_value(detail::Stored<T> value)
        {
            if constexpr (std::is_void_v<T>)
                completer.complete();
            else
                completer.complete(std::move(value));
        }
        void unhandled_exception() noexcept { completer.fail(std::current_exception()); }
    };

    bool isDone() const { return state_->isDone(); }

    bool await_ready() const { return state_->isDone(); }

    template <class Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle)
    {
        // This awaiter lives in the frame, which may be gone on return.
        auto state = state_;
        return state->suspend(handle, handle.promise().home);
    }

    T await_resume()
    {
        if constexpr (std::is_void_v<T>)
            state_->take();
        else
            return state_->take();
    }

private:
    explicit Async(std::shared_ptr<detail::AsyncState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::AsyncState<T>> state_;
};

// A started asynchronous step that nobody waits for. It runs eagerly up to its
// first pending await. An exception escaping it is a programming error.
class Task {
public:
    struct promise_type {
        Dispatcher* home = Dispatcher::current();

        Task get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        [[noreturn]] void unhandled_exception() noexcept;
    };
};

// What an owner holds so that work it started elsewhere can tell, back on
// the owner's thread, whether it is still there. The one guard of its kind.
class Lifetime {
public:
    class Watch {
    public:
        bool alive() const { return !alive_.expired(); }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<void> alive) : alive_(std::move(alive)) {}
        std::weak_ptr<void> alive_;
    };

    Watch watch() const { return Watch(alive_); }
    // Every watch taken so far finds the owner gone from now on.
    void renew() { alive_ = std::make_shared<char>(); }

private:
    std::shared_ptr<void> alive_ = std::make_shared<char>();
};

// The awaited result of work done on another thread: `start` hands the work
// a function to call with its result, from any thread. The awaiting coroutine
// then goes on on `home`, its owner's thread, if `owner` is still alive there;
// otherwise it ends there unresumed, as it does when the work drops the
// function uncalled.
template <class T>
class ResumeIfAlive {
public:
    using Done = std::function<void(T)>;

    ResumeIfAlive(Dispatcher& home, Lifetime::Watch owner, std::function<void(Done)> start)
        : home_(home), owner_(std::move(owner)), start_(std::move(start))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto frame = std::make_shared<detail::SuspendedFrame>(handle);
        // Written before the hop, read after it: the dispatcher orders the two.
        std::optional<T>* result = &result_;
        auto start = std::move(start_);
        start([home = &home_, owner = owner_, frame = std::move(frame), result](T value) {
            *result = std::move(value);
            home->RunAsync(DispatchPriority::Normal, [owner, frame] {
                if (owner.alive())
                    frame->resume();
            });
        });
    }

    T await_resume() { return std::move(*result_); }

private:
    Dispatcher& home_;
    Lifetime::Watch owner_;
    std::function<void(Done)> start_;
    std::optional<T> result_;
};

// Runs `work` on `pool`; the coroutine that awaits this goes on on `home`
// with its result if `owner` still lives.
template <class Pool, class Work>
auto onPool(Pool& pool, Dispatcher& home, Lifetime::Watch owner, Work work)
{
    using Result = std::invoke_result_t<Work&>;
    return ResumeIfAlive<Result>(home, std::move(owner),
                                 [&pool, work = std::move(work)](typename ResumeIfAlive<Result>::Done done) mutable {
                                     pool.post([work = std::move(work), done = std::move(done)]() mutable {
                                         done(work());
                                     });
                                 });
}

} // namespace korvane::platform
