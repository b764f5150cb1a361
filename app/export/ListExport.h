#pragma once

#include "platform/Async.h"
#include "services/formats/ScannedDevice.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace korvane::platform {
class DocumentWriter;
struct ChosenFile;
class FileChooser;
} // namespace korvane::platform

namespace korvane::exporting {

enum class ExportFormat { Csv, Json };

// «Xuất danh sách…»: the devices shown, written where the user chooses, as
// CSV or JSON in korvane-scan's own formats. UI thread only.
class ListExport {
public:
    // `report` gets the outcome's words for the status line.
    ListExport(platform::FileChooser& chooser, platform::DocumentWriter& writer,
               std::function<void(const QString&)> report);

    // Nothing is written or said when the user cancels the chooser.
    platform::Task exportDevices(std::vector<scan::ScannedDevice> devices);

    static QByteArray contents(ExportFormat format, const std::vector<scan::ScannedDevice>& devices);
    // The format the typed suffix names, else the chosen filter's; CSV otherwise.
    static ExportFormat formatOf(const platform::ChosenFile& chosen);

private:
    platform::FileChooser& chooser_;
    platform::DocumentWriter& writer_;
    std::function<void(const QString&)> report_;
};

} // namespace korvane::exporting
