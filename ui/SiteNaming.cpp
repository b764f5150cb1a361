#include "ui/SiteNaming.h"

#include "platform/TextField.h"

#include <utility>

namespace korvane::ui {

SiteNaming::SiteNaming(platform::TextField& field, Rename rename) : field_(field), rename_(std::move(rename))
{
    field_.SetEnabled(false);
    field_.SetEditingFinished([this] { finished(); });
}

SiteNaming::~SiteNaming()
{
    field_.SetEditingFinished({});
}

void SiteNaming::show(std::optional<platform::SiteKey> site, const QString& name)
{
    // The same site keeps the name last typed: a read of the history asked
    // before the rename may answer after it.
    if (site == site_)
        return;
    site_ = std::move(site);
    name_ = name;
    field_.SetText(name_);
    field_.SetPlaceholder(site_ ? site_->subnet : QString());
    field_.SetEnabled(site_.has_value());
}

void SiteNaming::finished()
{
    if (!site_)
        return;
    // Spaces alone are no name, and a name is one line.
    QString typed = field_.Text().simplified().left(NAME_LIMIT);
    if (typed != field_.Text())
        field_.SetText(typed);
    if (typed == name_)
        return;
    name_ = typed;
    rename_(*site_, name_);
}

} // namespace korvane::ui
