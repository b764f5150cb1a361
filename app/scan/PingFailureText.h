#pragma once

#include "services/common/PingReport.h"

#include <QString>
#include <QStringList>

namespace korvane::scan {

// Why a ping left on no interface, for standard error; empty when it left.
// `interfaces` are the ones asked for with --interface.
QString pingFailureText(const KeServices::Common::PingReport& report, const QStringList& interfaces);

} // namespace korvane::scan
