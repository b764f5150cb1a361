#pragma once

#include "platform/Async.h"
#include "services/models/DeviceFacts.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace KeServices::Console {
class ConsoleCheckQueue;
}
namespace KeServices::Models {
class DeviceFactsReader;
}
namespace korvane::platform {
class ConsoleProbe;
class Dispatcher;
class RouteLookup;
class WorkerPool;
struct ConsoleAnswer;
} // namespace korvane::platform

namespace korvane::ui {

class DeviceRows;
class PageHistory;

// What the host finds of each row beyond its answer, on other threads: its
// facts (MAC address, maker, subnet), its console's check, and for an
// address on several links the one the routing table gives. Each result
// reaches its row on the UI thread, and none once this is gone.
class RowFacts {
public:
    struct Sources {
        std::shared_ptr<const KeServices::Models::DeviceFactsReader> facts;
        platform::WorkerPool* pool = nullptr;
        std::shared_ptr<platform::ConsoleProbe> consoles;
        std::shared_ptr<platform::RouteLookup> routes;
    };
    RowFacts(platform::Dispatcher& ui, DeviceRows& rows, PageHistory& history, Sources sources);
    ~RowFacts();

    RowFacts(const RowFacts&) = delete;
    RowFacts& operator=(const RowFacts&) = delete;

    // Facts are read at all: the history waits for them before recording a row.
    bool readsFacts() const { return facts_ && pool_; }

    // Reads the row's facts (again), unless a read of them is under way.
    void read(std::size_t row);
    // Checks the rows' consoles, each once per search it answers.
    void checkConsoles(const std::vector<std::size_t>& rows);
    // Looks up which of its links a browser reaches the address on.
    void findRoute(const QString& ip);

private:
    using Batch = std::vector<std::pair<std::size_t, KeServices::Models::DeviceFacts>>;
    platform::Task readBatches();
    void factsRead(const Batch& batch);
    void consoleAnswered(const QString& ip, const platform::ConsoleAnswer& answer);
    platform::Task lookUpRoute(QString ip);

    platform::Dispatcher& ui_;
    DeviceRows& rows_;
    PageHistory& history_;
    std::shared_ptr<const KeServices::Models::DeviceFactsReader> facts_;
    platform::WorkerPool* pool_;
    std::shared_ptr<platform::RouteLookup> routes_;
    std::vector<std::size_t> wanted_; // rows whose facts wait for the batch under way
    bool reading_ = false;
    platform::Lifetime lifetime_;
    // Last, so it goes first: once it is gone, no answer arrives.
    std::unique_ptr<KeServices::Console::ConsoleCheckQueue> consoleChecks_;
};

} // namespace korvane::ui
