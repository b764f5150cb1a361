#include "ui/devices/RowFacts.h"

#include "platform/ConsoleProbe.h"
#include "platform/Dispatcher.h"
#include "platform/Log.h"
#include "platform/RouteLookup.h"
#include "platform/WorkerPool.h"
#include "services/console/ConsoleCheckQueue.h"
#include "services/models/DeviceFactsReader.h"
#include "ui/PageHistory.h"
#include "ui/devices/DeviceRows.h"

#include <variant>

namespace korvane::ui {

RowFacts::RowFacts(platform::Dispatcher& ui, DeviceRows& rows, PageHistory& history, Sources sources)
    : ui_(ui), rows_(rows), history_(history), facts_(std::move(sources.facts)), pool_(sources.pool),
      routes_(std::move(sources.routes))
{
    if (sources.consoles)
        consoleChecks_ = std::make_unique<KeServices::Console::ConsoleCheckQueue>(
            std::move(sources.consoles), ui_,
            [this](const QString& ip, const platform::ConsoleAnswer& answer) { consoleAnswered(ip, answer); });
}

RowFacts::~RowFacts() = default;

// Read in batches, one on the pool at a time: a flood of new rows costs one
// job and one step back, not one of each per row.
void RowFacts::read(std::size_t row)
{
    DeviceFinding& finding = rows_.finding(row);
    if (!readsFacts() || finding.readingFacts)
        return;
    finding.readingFacts = true;
    wanted_.push_back(row);
    if (!reading_)
        readBatches();
}

platform::Task RowFacts::readBatches()
{
    reading_ = true;
    while (!wanted_.empty()) {
        struct Wanted {
            std::size_t row;
            QString ip;
            QString link;
        };
        std::vector<Wanted> batch;
        batch.reserve(wanted_.size());
        for (const std::size_t row : std::exchange(wanted_, {}))
            batch.push_back({row, rows_.device(row).IP, rows_.finding(row).interfaceName});
        // The first read loads the makers' registry: never on this thread.
        // Named, not a temporary of the co_await: GCC 12 may destroy those twice.
        auto trip = platform::onPool(*pool_, ui_, lifetime_.watch(), [facts = facts_, batch = std::move(batch)] {
            Batch read;
            read.reserve(batch.size());
            for (const Wanted& wanted : batch)
                read.emplace_back(wanted.row, facts->read(wanted.ip, wanted.link));
            return read;
        });
        const Batch read = co_await trip;
        factsRead(read);
    }
    reading_ = false;
}

void RowFacts::factsRead(const Batch& batch)
{
    for (const auto& [row, facts] : batch) {
        DeviceFinding& finding = rows_.finding(row);
        finding.readingFacts = false;
        if (!facts.mac)
            qCDebug(lcDiscovery, "no neighbour entry for %s on %s yet", qUtf8Printable(rows_.device(row).IP),
                    qUtf8Printable(finding.interfaceName));
        // Looked up again and still without one: the row reads as it did.
        if (finding.facts && !finding.facts->mac && !facts.mac) {
            history_.factsRead(row);
            continue;
        }
        finding.facts = facts;
        // Only a foreign device's note names the link's subnets; a full list
        // keeps none for the others.
        if (finding.facts->subnet && finding.facts->subnet->local)
            finding.facts->subnet->subnets = {};
        // Only a foreign subnet marks the row; the rest is the panel's.
        if (finding.facts->subnet && !finding.facts->subnet->local)
            rows_.changed(row);
        else
            rows_.panelChanged(row);
        history_.factsRead(row);
    }
    history_.commit();
}

// Asked back to back, a step's checks reach the console thread while the
// first of them still wakes it: one wake a step rather than one a row.
void RowFacts::checkConsoles(const std::vector<std::size_t>& rows)
{
    if (!consoleChecks_)
        return;
    for (const std::size_t row : rows) {
        DeviceFinding& finding = rows_.finding(row);
        if (finding.checkedInSearch == rows_.search())
            continue;
        finding.checkedInSearch = rows_.search();
        consoleChecks_->request(rows_.device(row).IP);
        if (!finding.console)
            rows_.panelChanged(row);
    }
}

void RowFacts::consoleAnswered(const QString& ip, const platform::ConsoleAnswer& answer)
{
    if (answer.kind != platform::ConsoleAnswer::Kind::Http)
        qCDebug(lcNet, "console of %s: kind %d %s", qUtf8Printable(ip), static_cast<int>(answer.kind),
                qUtf8Printable(answer.errorName));
    // A check that may have reached the device made the kernel resolve its
    // link address on the way: a row still without one need not wait for the
    // next answer. An unreachable one was not resolved.
    const bool reached = answer.kind != platform::ConsoleAnswer::Kind::Unreachable;
    for (const std::size_t row : rows_.rowsOf(ip)) {
        DeviceFinding& finding = rows_.finding(row);
        finding.console = answer;
        rows_.changed(row);
        if (reached && finding.facts && !finding.facts->mac)
            read(row);
    }
}

void RowFacts::findRoute(const QString& ip)
{
    if (routes_ && pool_)
        lookUpRoute(ip);
}

// Which of the links a browser reaches: the routing table's choice.
platform::Task RowFacts::lookUpRoute(QString ip)
{
    auto trip = platform::onPool(*pool_, ui_, lifetime_.watch(), [routes = routes_, ip] { return routes->RouteTo(ip); });
    const auto route = co_await trip;
    const auto& rows = rows_.rowsOf(ip);
    if (rows.empty() || !rows_.finding(rows.front()).shared)
        co_return;
    SharedAddress& shared = *rows_.finding(rows.front()).shared;
    if (const auto* found = std::get_if<platform::RouteLookup::Route>(&route)) {
        shared.reachedLink = found->interfaceName;
        shared.unreachedError.clear();
    } else {
        shared.reachedLink.clear();
        shared.unreachedError = std::get<platform::RouteLookup::NoRoute>(route).errorName;
    }
    for (const std::size_t row : rows)
        rows_.changed(row);
}

} // namespace korvane::ui
