// The libcurl client against an https and an http server on 127.0.0.1: a page
// asked for over TLS may be redirected over TLS only.

#include "platform/curl/CurlHttpClient.h"
#include "tests/net/LocalHttpServer.h"
#include "tests/net/LoopbackTrust.h"

#include <httplib.h>

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace korvane::tests {
namespace {

QTemporaryDir* trustFolder = nullptr;
std::string trustError = "not set up";

// The body, or none when the request failed.
std::optional<std::string> fetch(const std::string& url)
{
    platform::CurlHttpClient client(std::make_shared<std::atomic<bool>>(false));
    try {
        const platform::HttpResponse response = client.Get(QUrl(QString::fromStdString(url)), "korvane-test");
        if (response.status != 200)
            return std::nullopt;
        return response.body.toStdString();
    } catch (const platform::HttpError&) {
        return std::nullopt;
    }
}

class HttpsRedirect : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!trustError.empty()) {
            if (std::getenv("CI") && std::string(std::getenv("CI")) == "true")
                FAIL() << "CI=true needs a trusted loopback certificate: " << trustError;
            GTEST_SKIP() << "no trusted loopback certificate: " << trustError;
        }
        https.emplace(LoopbackTrust::files(trustFolder->path().toStdString()));
        for (LocalHttpServer* server : {&*https, &plain}) {
            server->get("/page", [server](const httplib::Request&, httplib::Response& response) {
                response.set_content(server->url("/page"), "text/plain");
            });
        }
        https->get("/to-http", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(plain.url("/page"), 302);
        });
        https->get("/to-https", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(https->url("/page"), 301);
        });
        plain.get("/to-https", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(https->url("/page"), 302);
        });
        plain.get("/to-http", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(plain.url("/page"), 302);
        });
        https->start();
        plain.start();
    }

    std::optional<LocalHttpServer> https;
    LocalHttpServer plain;
};

TEST_F(HttpsRedirect, AnHttpsPageFollowsOnlyHttpsRedirects)
{
    ASSERT_EQ(fetch(https->url("/page")), https->url("/page")) << "the certificate is trusted";

    const struct {
        std::string from;
        std::optional<std::string> body;
        std::size_t plainRequests;
        const char* reason;
    } cases[] = {
        {https->url("/to-http"), std::nullopt, 0, "https to http is not followed, nothing goes out in the clear"},
        {https->url("/to-https"), https->url("/page"), 0, "https to https is followed"},
        {plain.url("/to-https"), https->url("/page"), 1, "http may move up to https"},
        {plain.url("/to-http"), plain.url("/page"), 3, "http to http is followed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(fetch(c.from), c.body);
        EXPECT_EQ(plain.seen().size(), c.plainRequests) << "requests the http server received so far";
    }
}

} // namespace
} // namespace korvane::tests

// The trust is set up before gtest starts any thread, so every thread of the
// process shares the namespace.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir folder;
    korvane::tests::trustFolder = &folder;
    korvane::tests::trustError = folder.isValid() ? korvane::tests::LoopbackTrust::install(folder.path().toStdString())
                                                  : "no temporary folder";
    return RUN_ALL_TESTS();
}
