#include "ui/NewerBuild.h"

#include "platform/Log.h"

#include <QStringMatcher>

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

enum class Shape { Version, NoVersion, BeyondInt32 };

struct BuildNumber {
    Shape shape = Shape::NoVersion;
    qint64 value = 0; // the last field, when the shape is a version
};

// The build number of what follows a link marker, read with its underscores
// dropped, when that is a build version. Stops at the first character that
// cannot belong to one, or at the 65th that is no underscore, and copies nothing.
BuildNumber buildNumberOf(QStringView rest)
{
    qsizetype length = 0;
    int fields = 1;
    bool digitInField = false;
    bool beyond = false;
    qint64 field = 0;
    for (const QChar c : rest) {
        if (c == u'_')
            continue;
        if (++length > MAX_VERSION_LENGTH)
            return {};
        if (c == u'.') {
            if (!digitInField || ++fields > MAX_VERSION_FIELDS)
                return {};
            digitInField = false;
            beyond = false;
            field = 0;
            continue;
        }
        if (!isDigit(c))
            return {};
        digitInField = true;
        field = field * 10 + (c.unicode() - u'0');
        if (field > std::numeric_limits<qint32>::max()) {
            beyond = true;
            field = 0;
        }
    }
    if (!digitInField)
        return {};
    if (beyond)
        return {Shape::BeyondInt32, 0};
    return {Shape::Version, field};
}

QString withoutUnderscores(QStringView text)
{
    QString version;
    version.reserve(MAX_VERSION_LENGTH);
    for (const QChar c : text) {
        if (c != u'_')
            version.append(c);
    }
    return version;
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
    const QStringMatcher separatorMatcher(BUILD_SEPARATOR, Qt::CaseSensitive);
    for (qsizetype start = 0; start < page.size();) {
        qsizetype end = separatorMatcher.indexIn(page, start);
        if (end < 0)
            end = page.size();
        const QStringView piece = page.sliced(start, end - start);
        start = end + BUILD_SEPARATOR.size();
        if (piece.isEmpty())
            continue;
        if (++pieces == 2 && inFirstPiece)
            return inFirstPiece;
        const qsizetype at = markerMatcher.indexIn(piece);
        if (at < 0)
            continue;
        const QStringView rest = piece.sliced(at + marker.size());
        const BuildNumber number = buildNumberOf(rest);
        if (number.shape == Shape::NoVersion) {
            qCDebug(lcUi) << "build link without a build version skipped, length" << rest.size();
            continue;
        }
        if (number.shape == Shape::BeyondInt32) {
            qCDebug(lcUi) << "build number beyond 32 bits skipped:" << withoutUnderscores(rest);
            continue;
        }
        if (number.value <= build)
            continue;
        if (pieces >= 2)
            return withoutUnderscores(rest);
        inFirstPiece = withoutUnderscores(rest);
    }
    return std::nullopt;
}

} // namespace korvane::ui
