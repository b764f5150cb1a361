#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace KeServices::Common {

// Replies that arrive before anybody has subscribed to DeviceFound. The first
// ping starts while the service is being constructed, and on a busy machine
// its replies can come before the owner has subscribed: they wait here and go
// to the first subscriber when it comes, in the order they arrived.
//
// hold() runs on the receiving thread, handOver() on the subscribing one.
// While a hand-over runs, newer replies queue behind the held ones, so a
// subscriber is never called from two threads at once and sees each reply
// once. After the hand-over hold() keeps nothing: later replies are the
// subscribers' to take as they come.
class EarlyReplies {
public:
    // Kept at once at most; a reply beyond either bound is dropped, and the
    // first one dropped is logged. Device names are short: a thousand devices
    // take well under the text bound, a flood of long names does not.
    static constexpr std::size_t MAX_REPLIES = 1024;
    static constexpr std::size_t MAX_TEXT = std::size_t(1) << 20; // UTF-16 units of names

    using Deliver = std::function<void(const QString& ip, const QString& name, const QString& interfaceName)>;

    // True when the reply was taken (kept or dropped over the bounds): the
    // caller does not deliver it. False once the first subscriber has them all.
    bool hold(const QString& ip, const QString& name, const QString& interfaceName);

    // Passes every held reply to `deliver`, and every one that comes while it
    // runs, then stops holding. A second call, also one made from inside
    // `deliver`, does nothing.
    void handOver(const Deliver& deliver);

private:
    struct Reply {
        QString ip;
        QString name;
        QString interfaceName;
    };

    std::atomic<bool> holding_{true}; // read without the lock on every datagram
    std::mutex mutex_;
    std::vector<Reply> held_;
    std::size_t heldText_ = 0;
    bool handingOver_ = false;
    bool toldDropped_ = false;
};

} // namespace KeServices::Common
