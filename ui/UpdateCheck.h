#pragma once

#include "platform/Package.h"

#include <QString>

#include <optional>

namespace KeLibs {
class INet;
}

namespace korvane::platform {
class Dispatcher;
class Launcher;
class MessageDialogs;
} // namespace korvane::platform

namespace korvane::ui {

// What an update check needs. The dispatcher is the UI thread's.
struct UpdateCheckContext {
    const platform::Package& package;
    const KeLibs::INet& net;
    platform::Dispatcher& mainView;
    platform::MessageDialogs& dialogs;
    platform::Launcher& launcher;
    QString updateBaseUrl; // ends with "/w10/"
};

// The page scan: the version text of the first listed build of `appname`
// newer than `build`, or nothing.
std::optional<QString> findNewerBuild(const QString& page, const QString& appname, std::uint16_t build);

// Starts one check on the UI thread and returns at once.
void checkupdate(const UpdateCheckContext& context);

} // namespace korvane::ui
