#pragma once

class QString;

namespace korvane::platform {

// Korvane's Vietnamese for the Qt strings of the dialogs it shows (the file
// chooser, the standard buttons), loaded before the first window. A desktop's
// file-chooser portal brings its own dialog and words.
class QtDialogTranslation final {
public:
    // The compiled translation at `path`, relative to the executable's folder.
    // Without it the dialogs speak Qt's English; the log says why.
    static void install(const QString& fromExecutable);
};

} // namespace korvane::platform
