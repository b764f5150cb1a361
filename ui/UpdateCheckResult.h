#pragma once

#include <QString>

namespace korvane::ui {

// How an update check ended.
struct UpdateCheckResult {
    enum class Outcome {
        UpToDate,     // no newer build listed; `version` is the running one
        NewerOffered, // a dialog offers the newer build and says all there is
        Failed,       // the page could not be fetched or read
    };
    Outcome outcome = Outcome::Failed;
    QString version;
};

} // namespace korvane::ui
