// The HTTP module loaded at the first fetch: nothing of libcurl is in the
// process before, a real GET on 127.0.0.1 works after, and a module that is
// missing or not wanted fails the fetch instead of the process.

#include "platform/curl/DeferredHttpClientFactory.h"

#include "tests/net/LocalHttpServer.h"

#include <httplib.h>

#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

using korvane::platform::DeferredHttpClientFactory;
using korvane::platform::HttpError;
using korvane::tests::LocalHttpServer;

namespace {

bool mapped(const std::string& name)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(name) != std::string::npos;
}

class DeferredHttpTest : public testing::Test {
protected:
    DeferredHttpTest()
    {
        server.get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("trang", "text/plain; charset=utf-8");
        });
        server.start();
    }

    QUrl page() const { return QUrl(QString::fromStdString(server.url("/page"))); }

    LocalHttpServer server;
};

} // namespace

// First in this process: the others load the module.
TEST_F(DeferredHttpTest, LoadsTheModuleAtTheFirstClientAndFetchesThroughIt)
{
    ASSERT_FALSE(mapped("korvane-curl.so")) << "this test must run in a process of its own, first";
    DeferredHttpClientFactory factory(CURL_MODULE);
    EXPECT_FALSE(mapped("libcurl")) << "making the factory loads nothing";

    std::vector<std::thread> threads;
    std::atomic<int> fetched = 0;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            // Several first fetches at once load the module once.
            const auto response = factory.create()->Get(page(), "korvane-test");
            if (response.status == 200 && response.body == "trang")
                ++fetched;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(fetched, 4);
    EXPECT_TRUE(mapped("korvane-curl.so"));
    EXPECT_TRUE(mapped("libcurl"));
    EXPECT_EQ(server.seen().size(), 4u);
}

TEST_F(DeferredHttpTest, AModuleThatCannotBeUsedFailsEveryFetch)
{
    const struct {
        const char* why;
        std::string path;
    } cases[] = {
        {"no such file", "/nonexistent/korvane-curl.so"},
        {"a relative path is never looked up", "korvane-curl.so"},
        {"a library without the entry", "/lib/x86_64-linux-gnu/libc.so.6"},
        {"no path at all", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DeferredHttpClientFactory factory(c.path);
        EXPECT_THROW(factory.create()->Get(page(), "korvane-test"), HttpError);
        EXPECT_THROW(factory.create()->Get(page(), "korvane-test"), HttpError) << "and the next one too";
    }
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(DeferredHttpTest, CancellingFailsLaterFetchesBeforeAndAfterTheModuleLoads)
{
    DeferredHttpClientFactory unloaded(CURL_MODULE);
    unloaded.cancelAll();
    EXPECT_THROW(unloaded.create()->Get(page(), "korvane-test"), HttpError);

    DeferredHttpClientFactory loaded(CURL_MODULE);
    EXPECT_EQ(loaded.create()->Get(page(), "korvane-test").status, 200);
    loaded.cancelAll();
    EXPECT_THROW(loaded.create()->Get(page(), "korvane-test"), HttpError);
    EXPECT_EQ(server.seen().size(), 1u);
}

TEST(DeferredHttpPathTest, TheModulesPlaceIsBesideTheRunningExecutable)
{
    const std::string path = DeferredHttpClientFactory::besideExecutable("../lib/korvane/plugins/korvane-curl.so");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("/tests/net/../lib/korvane/plugins/korvane-curl.so"), std::string::npos) << path;
}
