#pragma once

#include <QString>

namespace korvane::bench {

// Writes `devices` devices of the test bed's site (the app host's 10.0.0.0/8,
// no default gateway) into devices.sqlite in `folder`, as the window would
// have kept them from earlier visits, through the real store; none makes a
// history file with no device in it. False with the reason when it could not.
bool writePrefilledHistory(const QString& folder, int devices, QString& error);

} // namespace korvane::bench
