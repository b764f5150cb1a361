#pragma once

#include "platform/MacAddress.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace korvane::platform {

// The network a device was seen on: the IPv4 subnet of the interface it
// answered on, and the MAC address of that network's default gateway when it
// has one, so two customers' 192.168.1.0/24 are two sites.
struct SiteKey {
    QString subnet;                    // "192.168.1.0/24"
    std::optional<MacAddress> gateway; // nothing on a link without a default route

    friend bool operator==(const SiteKey&, const SiteKey&) = default;
};

// Milliseconds since 1970-01-01 UTC.
using HistoryTime = std::int64_t;

// One answer as the history keeps it. A device is its site's: the same MAC
// address on two sites is two devices. On a site, matchDevice (DeviceMatch.h)
// says which remembered device an answer is.
struct DeviceSighting {
    SiteKey site;
    std::optional<MacAddress> mac;
    QString address;
    QString interfaceName;
    QString shownName;
    QString deviceName;
    QString model;
    QString vendor;
    HistoryTime seenAt = 0;
    HistoryTime runStartedAt = 0; // a device seen since has answered this run, so has not moved
};

// A value a device had before, and when it stopped having it.
struct EarlierValue {
    QString value;
    HistoryTime changedAt = 0;

    friend bool operator==(const EarlierValue&, const EarlierValue&) = default;
};

struct KnownDevice {
    std::int64_t id = 0; // the history's own, for notes
    std::optional<MacAddress> mac;
    QString address;
    QString interfaceName;
    QString shownName;
    QString deviceName;
    QString model;
    QString vendor;
    HistoryTime firstSeen = 0;
    HistoryTime lastSeen = 0;
    std::vector<EarlierValue> earlierAddresses; // newest first
    std::vector<EarlierValue> earlierNames;     // of the name listed (shown name, else device name), newest first
    std::vector<EarlierValue> earlierDeviceNames; // of the device's own name, newest first
    QString note;
    bool newThisRun = false; // first seen at or after the run began
    bool answered = false;   // seen at or after the run began
};

struct SiteDevices {
    QString siteName;                 // the user's, empty until named
    std::vector<KnownDevice> devices; // by address
};

// How the history stands for this run; the window words it.
struct HistoryState {
    enum class Kind {
        Opened,      // read and written
        MovedAside,  // the file could not be used: moved to movedTo, a new one started
        NewerSchema, // written by a newer korvane: read, never written
        ReadOnlyDisk, // off for this run
        FullDisk,    // off for this run; what was written before is kept
        Failed,      // off for this run for another reason, said in detail
        Erased,      // the user turned history off: the file is gone
        // Off for this run, the path left as it is:
        NotARegularFile, // a FIFO, socket, device or folder where the file belongs
        SymbolicLink,    // a link where the file or a journal belongs: never followed
        OtherOwner,      // the folder or file is another user's
    };
    Kind kind = Kind::Opened;
    QString movedTo; // MovedAside: the path the unusable file now has
    QString detail;  // for the log: the path and the error
    QString refused; // NotARegularFile, SymbolicLink, OtherOwner: the path

    bool writes() const { return kind == Kind::Opened || kind == Kind::MovedAside; }
    bool reads() const { return writes() || kind == Kind::NewerSchema; }
};

// The device history on disk. Every call returns at once: the work runs in
// order on the history's own thread, and answers come back on that thread.
class DeviceHistory {
public:
    using StateHandler = std::function<void(const HistoryState& state)>;

    // The most a note keeps, in UTF-16 code units.
    static constexpr int NOTE_LIMIT = 4096;
    // Beyond these, the devices and sites last seen longest ago go first.
    static constexpr int DEVICES_PER_SITE = 65536;
    static constexpr int SITES = 256;

    virtual ~DeviceHistory() = default;

    // Called with the state as it is now, then again whenever it changes (a
    // disk that fills turns history off). Replaces the previous handler.
    virtual void SetStateChanged(StateHandler handler) = 0;

    // Safe from any thread; costs the caller a copy into a queue.
    virtual void record(DeviceSighting sighting) = 0;
    virtual void record(std::vector<DeviceSighting> sightings) = 0;

    // Cut to NOTE_LIMIT.
    virtual void setNote(std::int64_t deviceId, QString note) = 0;
    virtual void nameSite(SiteKey site, QString name) = 0;

    // The devices of the site; newThisRun and answered are against runStartedAt.
    virtual void devicesOf(SiteKey site, HistoryTime runStartedAt, std::function<void(SiteDevices)> done) = 0;

    virtual void forgetSite(SiteKey site) = 0;
    // Removes the file; nothing is written after it for the rest of the run.
    virtual void erase() = 0;

    // Called once everything asked before it is on disk (or could not be).
    virtual void whenWritten(std::function<void()> done) = 0;
};

} // namespace korvane::platform
