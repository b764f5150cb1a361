#pragma once

#include "ui/ConsoleOpening.h"
#include "ui/UpdateCheck.h"

#include <memory>

namespace KeServices::Models {
class DeviceFactsReader;
class SiteFinder;
} // namespace KeServices::Models

namespace korvane::platform {
class ApplicationView;
class ConsoleProbe;
class DatagramSocket;
class NetworkInformation;
class PageHost;
class RouteLookup;
class TimerFactory;
class WorkerPool;
} // namespace korvane::platform

namespace korvane {

// What the page works with besides its window. The socket and network
// information become the page's discovery service once the markup is loaded.
struct MainPageSources {
    std::unique_ptr<platform::DatagramSocket> socket;
    std::shared_ptr<platform::NetworkInformation> network;
    ui::ConsoleDesktop desktop;
    ui::UpdateCheckContext update;
    // What the page learns of each listed device beyond its answer; without
    // them the panel says "—" for it. Facts and routes are read on the pool.
    std::shared_ptr<const KeServices::Models::DeviceFactsReader> facts = {};
    platform::WorkerPool* pool = nullptr;
    std::shared_ptr<platform::ConsoleProbe> consoles = {};
    std::shared_ptr<platform::RouteLookup> routes = {};
    // Which site each link is on, for the device history; without it nothing is recorded.
    std::shared_ptr<const KeServices::Models::SiteFinder> sites = {};
};

// The page's window, on the UI thread, and what it works with.
struct MainPageServices {
    platform::PageHost& host;
    platform::ApplicationView& view;
    platform::TimerFactory& timers; // the UI thread's
    MainPageSources sources;
};

} // namespace korvane
