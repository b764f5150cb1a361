#include "ui/NewerBuild.h"

#include "platform/Log.h"

#include <QStringMatcher>
#include <QStringTokenizer>

#include <limits>

namespace korvane::ui {

namespace {

// Each link to a build ends with this, so it cuts the page into one piece per build.
constexpr QStringView BUILD_SEPARATOR = u".0_Test.zip\">";
constexpr QStringView LINK_START = u"href=\"";
constexpr int MAX_VERSION_FIELDS = 4;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// What follows a link marker, underscores dropped, when that is a build
// version; nothing otherwise. Stops at the first character that cannot belong
// to one, so a long text costs no more than its first 64 characters.
std::optional<QString> buildVersion(QStringView rest)
{
    QString version;
    int fields = 1;
    bool digitInField = false;
    for (const QChar c : rest) {
        if (c == u'_')
            continue;
        if (version.size() == MAX_VERSION_LENGTH)
            return std::nullopt;
        if (c == u'.') {
            if (!digitInField || ++fields > MAX_VERSION_FIELDS)
                return std::nullopt;
            digitInField = false;
        } else if (isDigit(c)) {
            digitInField = true;
        } else {
            return std::nullopt;
        }
        if (version.isEmpty())
            version.reserve(MAX_VERSION_LENGTH);
        version.append(c);
    }
    if (!digitInField)
        return std::nullopt;
    return version;
}

// The last field of a build version as a number; none beyond 32 bits.
std::optional<qint64> buildNumber(QStringView version)
{
    const QStringView field = version.sliced(version.lastIndexOf(u'.') + 1);
    qint64 value = 0;
    for (const QChar c : field) {
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<qint32>::max())
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<QString> findNewerBuild(QStringView page, QStringView appname, std::uint16_t build)
{
    if (page.isEmpty())
        return std::nullopt;
    QString marker = LINK_START.toString();
    marker.append(appname);
    const QStringMatcher markerMatcher(marker, Qt::CaseSensitive);
    // A newer build in the first piece counts only once a second piece shows
    // that the page lists builds at all.
    std::optional<QString> inFirstPiece;
    qsizetype pieces = 0;
    for (const QStringView piece : QStringTokenizer{page, BUILD_SEPARATOR, Qt::SkipEmptyParts, Qt::CaseSensitive}) {
        if (++pieces == 2 && inFirstPiece)
            return inFirstPiece;
        const qsizetype at = markerMatcher.indexIn(piece);
        if (at < 0)
            continue;
        std::optional<QString> versioncode = buildVersion(piece.sliced(at + marker.size()));
        if (!versioncode) {
            qCDebug(lcUi) << "build link without a build version skipped, length" << piece.size() - at - marker.size();
            continue;
        }
        const std::optional<qint64> number = buildNumber(*versioncode);
        if (!number) {
            qCDebug(lcUi) << "build number beyond 32 bits skipped:" << *versioncode;
            continue;
        }
        if (*number <= build)
            continue;
        if (pieces >= 2)
            return versioncode;
        inFirstPiece = std::move(versioncode);
    }
    return std::nullopt;
}

} // namespace korvane::ui
