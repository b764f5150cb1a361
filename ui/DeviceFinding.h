#pragma once

#include "platform/ConsoleProbe.h"
#include "services/models/DeviceFacts.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace korvane::ui {

// The links that hold one address, when more than one does: every row of the
// address shares one.
struct SharedAddress {
    QStringList links;
    QString reachedLink;    // of those, the one the routing table gives
    QString unreachedError; // or the errno name of why it gives none
};

// What the host learnt of one listed row beyond the device's own answer. A
// full list holds 65,536 of these: rare parts live apart.
struct DeviceFinding {
    static constexpr std::uint64_t NotChecked = UINT64_MAX;

    QString interfaceName = {};                               // the link the row's answers come on
    std::optional<KeServices::Models::DeviceFacts> facts = {}; // none until the first read ends
    bool readingFacts = false;
    std::optional<platform::ConsoleAnswer> console = {}; // the latest check's
    std::uint64_t checkedInSearch = NotChecked;          // the search whose answer asked for the latest check
    QString previousName = {};                           // the display name before the device renamed itself
    std::shared_ptr<SharedAddress> shared = {};
    bool newOnSite = false; // the history never saw the device on this site before this run
    std::int64_t lastSeen = 0; // of a row that has not answered in this run: when the history last saw it (ms since 1970 UTC)
};

} // namespace korvane::ui
