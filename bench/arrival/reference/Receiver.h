#pragma once

#include "ArrivalInbox.h"
#include "ConsoleChecks.h"

#include <thread>

namespace korvane::bench::reference {

// Reads the discovery answers on a thread of its own; each new address whose
// name carries a model code becomes a row and a console check.
class Receiver {
public:
    Receiver(int socket, ArrivalInbox& inbox, ConsoleChecks& checks);

private:
    void run();

    int socket_;
    ArrivalInbox& inbox_;
    ConsoleChecks& checks_;
    std::thread thread_;
};

} // namespace korvane::bench::reference
