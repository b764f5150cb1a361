#pragma once

#include "platform/Async.h"
#include "platform/Package.h"
#include "ui/ConsoleOpening.h"
#include "ui/NewerBuild.h"
#include "ui/UpdateCheckResult.h"

#include <QString>

#include <functional>
#include <memory>

namespace KeLibs {
class INet;
}

namespace korvane::platform {
class Dispatcher;
}

namespace korvane::ui {

// What an update check needs. The dispatcher is the UI thread's.
struct UpdateCheckContext {
    const platform::Package& package;
    const KeLibs::INet& net;
    platform::Dispatcher& mainView;
    QString updateBaseUrl; // ends with "/w10/"
};

// The version as the status line shows it: Major.Minor.Build.Revision.
QString versionText(const platform::PackageVersion& version);

// The page's update checks, one at a time: a click while a check runs starts
// no second one, so slow servers can never hold more than one pool thread.
// UI thread only; a check still running when this goes ends unheard.
class UpdateCheck {
public:
    // The dialogs, the launcher and the fallback for a download that no
    // browser opens are the console's.
    UpdateCheck(UpdateCheckContext context, ConsoleDesktop desktop);
    ~UpdateCheck();

    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Starts a check and returns at once; while one runs, starts nothing.
    // Either way the started handler is raised, so the user sees that a
    // check is under way. Returns whether a fetch was started.
    bool checkupdate();

    bool Running() const { return running_; }

    // Raised on the UI thread. One handler each; setting replaces it.
    void SetStarted(std::function<void()> handler);
    void SetFinished(std::function<void(const UpdateCheckResult&)> handler);

    // What a running check holds of this, to tell it how it ended if it is still there.
    struct Owner {
        UpdateCheck* check;
        platform::Lifetime::Watch alive;
    };
    // On the UI thread, as the check ends.
    void finished(const UpdateCheckResult& result);

private:
    UpdateCheckContext context_;
    ConsoleDesktop desktop_;
    bool running_ = false;
    std::function<void()> started_;
    std::function<void(const UpdateCheckResult&)> finished_;
    platform::Lifetime lifetime_;
};

} // namespace korvane::ui
