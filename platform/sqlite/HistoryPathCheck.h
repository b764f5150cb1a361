#pragma once

#include <QString>

namespace korvane::platform::sqlite {

// What stands at one of the history's paths. Another user, or root's timer,
// may meet a FIFO, a device, a link or someone else's file there.
struct PathCheck {
    enum class Verdict {
        Usable,          // this user's own, of the kind asked for
        Missing,
        NotARegularFile, // a FIFO, socket, device or folder where a file belongs, or a file where the folder does
        SymbolicLink,    // never followed
        OtherOwner,
        Failed,          // `error` says why
    };
    Verdict verdict = Verdict::Usable;
    int error = 0; // Failed: the errno

    bool usable() const { return verdict == Verdict::Usable; }
};

// Whether to make what is checked the user's alone: 0700 for the folder, 0600
// for a file, on the descriptor opened to check it, so nothing else swaps in.
enum class Tighten { No, Yes };

// The history's folder (a link to a folder is followed, its target checked).
PathCheck checkHistoryFolder(const QString& folder, Tighten tighten);
// The database or one of its journals, opened without blocking and without
// following a link, then told apart by fstat.
PathCheck checkHistoryFile(const QString& path, Tighten tighten);

// In the system's words where there are some ("Permission denied").
QString pathCheckReason(const PathCheck& check);

} // namespace korvane::platform::sqlite
