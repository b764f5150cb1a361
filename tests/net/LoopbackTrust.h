#pragma once

#include "tests/net/LocalHttpServer.h"

#include <string>

namespace korvane::tests {

// A throwaway certificate for 127.0.0.1 that libcurl trusts in this process
// alone: the process moves into a mount namespace of its own, in which a copy
// of libcurl's CA bundle that also holds the certificate is mounted over the
// bundle. Nothing of the machine changes. Needs root; call it before any
// thread starts, since a thread running already stays in the old namespace.
class LoopbackTrust {
public:
    // Empty when the certificate is trusted; otherwise why not.
    static std::string install(const std::string& folder);

    // The certificate and key for an https LocalHttpServer.
    static LocalHttpServer::Tls files(const std::string& folder);
};

} // namespace korvane::tests
