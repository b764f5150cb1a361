#include "tests/net/LoopbackTrust.h"

#include <curl/curl.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace korvane::tests {

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string failure(const std::string& step)
{
    return step + ": " + std::strerror(errno);
}

} // namespace

LocalHttpServer::Tls LoopbackTrust::files(const std::string& folder)
{
    return {folder + "/loopback.pem", folder + "/loopback.key"};
}

std::string LoopbackTrust::install(const std::string& folder)
{
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    if (!curl || !curl->cainfo)
        return "libcurl names no CA bundle";
    if (::geteuid() != 0)
        return "a mount namespace of the test's own needs root";

    const LocalHttpServer::Tls tls = files(folder);
    // Valid for two days: long enough for any run, useless after it.
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                             " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '"
                           + tls.key + "' -out '" + tls.certificate + "' >'" + folder + "/openssl.log' 2>&1";
    if (std::system(make.c_str()) != 0)
        return "openssl could not make a certificate: " + readAll(folder + "/openssl.log");

    const std::string bundle = folder + "/ca-bundle.crt";
    {
        std::ofstream out(bundle, std::ios::binary);
        out << readAll(curl->cainfo) << '\n' << readAll(tls.certificate);
        if (!out)
            return "cannot write " + bundle;
    }
    if (::unshare(CLONE_NEWNS) != 0)
        return failure("unshare");
    // Private first, so the bind mount below stays in this namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failure("making the mounts private");
    if (::mount(bundle.c_str(), curl->cainfo, nullptr, MS_BIND, nullptr) != 0)
        return failure(std::string("mounting the bundle over ") + curl->cainfo);
    return {};
}

} // namespace korvane::tests
