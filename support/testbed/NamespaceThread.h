#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace korvane::testbed {

// A thread that lives in a named network namespace and runs what it is given,
// one call at a time. Sockets made on it belong to that namespace and can be
// used from any thread afterwards.
class NamespaceThread {
public:
    // Throws std::system_error when the namespace cannot be entered.
    explicit NamespaceThread(const std::string& netns);
    ~NamespaceThread();

    NamespaceThread(const NamespaceThread&) = delete;
    NamespaceThread& operator=(const NamespaceThread&) = delete;

    // Runs `work` on the thread and waits for it; its exception is rethrown here.
    template <class F>
    std::invoke_result_t<F> call(F work)
    {
        std::packaged_task<std::invoke_result_t<F>()> task(std::move(work));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

private:
    void post(std::function<void()> work);
    void run(const std::string& netns);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool stop_ = false;
    std::promise<void> entered_;
    std::thread thread_;
};

// Runs `work` once on a fresh thread inside the namespace.
template <class F>
std::invoke_result_t<F> runInNamespace(const std::string& netns, F work)
{
    NamespaceThread thread(netns);
    return thread.call(std::move(work));
}

} // namespace korvane::testbed
