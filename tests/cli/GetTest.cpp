// `shadow get`: a download from a real server (Python's http.server, which
// scripts/test-servers.sh starts for the test run) and from the test
// process's own server with faults, the exit code and the reason of a
// failed download, the progress bar, and resuming after a cut-off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include <signal.h>

#include <thread>

#include "CliProcess.h"
#include "support/TestHttpServer.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

// The value of a variable the test servers' script exports; empty when the
// tests run without the servers.
std::string ServerVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string RandomBytes(size_t size) {
    std::mt19937 generator(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

class GetCli : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(At("registry.ini"), "");
        setenv("SHADOW_REGISTRY", At("registry.ini").c_str(), 1);
        setenv("SHADOW_EVENT_LOG", At("events.log").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SHADOW_REGISTRY");
        unsetenv("SHADOW_EVENT_LOG");
    }
    std::string At(const std::string& relative) const { return m_tree / relative; }
    CliResult Get(const std::string& url, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"get", url, "--cache", At("cache")};
        args.insert(args.end(), more.begin(), more.end());
        return RunShadow(args);
    }
    // A file with `bytes` in a folder of this test's own on the servers;
    // returns its path below the served folder.
    std::string Serve(const std::string& name, const std::string& bytes) {
        const std::string root = ServerVariable("SHADOW_TEST_SERVER_ROOT");
        if (root.empty()) return {};
        const fs::path folder = fs::path(root) / m_tree.Path().filename();
        fs::create_directories(folder);
        WriteFile(folder / name, bytes);
        return m_tree.Path().filename().string() + "/" + name;
    }

    TempFolder m_tree;
};

TEST_F(GetCli, DownloadsAWholeFileFromARealServer) {
    if (ServerVariable("SHADOW_TEST_HTTP_URL").empty()) GTEST_SKIP() << "no test servers (run scripts/test.sh)";
    const std::string bytes = RandomBytes(300 * 1024 + 7);
    CliResult r = Get(ServerVariable("SHADOW_TEST_HTTP_URL") + "/" + Serve("data.bin", bytes));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(At("cache/data.bin")), bytes);
    EXPECT_NE(r.out.find(At("cache/data.bin")), std::string::npos) << r.out;
    // Only the file: no work file or note is left beside it.
    EXPECT_EQ(TreeListing(At("cache")), std::vector<std::string>{"data.bin"});
}

TEST_F(GetCli, AFailedDownloadSaysWhyAndLeavesNoFile) {
    if (ServerVariable("SHADOW_TEST_HTTP_URL").empty()) GTEST_SKIP() << "no test servers (run scripts/test.sh)";
    const std::string http = ServerVariable("SHADOW_TEST_HTTP_URL");
    // A port that was free a moment ago: nothing listens there.
    const std::string refused = "http://127.0.0.1:1/none.bin";
    struct Case {
        std::string url;
        std::string reason;
    } cases[] = {
        {http + "/no/such/file.bin", "404"},
        {refused, "refused"},
    };
    // Only http:// URLs are taken whole: this one is a name under the default
    // download location, and its password is never shown or logged.
    CliResult nested = Get("ftp://user:secret@127.0.0.1:1/x.bin");
    EXPECT_EQ(nested.exitCode, 1);
    EXPECT_EQ((nested.out + nested.err + ReadFile(At("events.log"))).find("secret"), std::string::npos)
        << nested.out << nested.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        fs::remove(At("events.log"));
        CliResult r = Get(c.url);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(At("cache/file.bin")));
        EXPECT_NE(ReadFile(At("events.log")).find(c.reason), std::string::npos);
    }
}

TEST_F(GetCli, ShowsAProgressBarOnATerminal) {
    if (ServerVariable("SHADOW_TEST_HTTP_URL").empty()) GTEST_SKIP() << "no test servers (run scripts/test.sh)";
    const std::string served = Serve("bar.bin", RandomBytes(2 * 1024 * 1024));
    CliResult r = RunShadowOnTerminal(
        {"get", ServerVariable("SHADOW_TEST_HTTP_URL") + "/" + served, "--cache", At("cache")}, 100);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // Redraws are paced, so which percentages show varies; the bar does.
    EXPECT_NE(r.out.find("] Downloading (2048 K) "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[#"), std::string::npos) << r.out;
}

TEST_F(GetCli, ADownloadCutOffByTheServerOrByCtrlCResumes) {
    using testsupport::TestHttpServer;
    TestHttpServer server;
    const std::string body = RandomBytes(200000);
    TestHttpServer::Resource resource;
    resource.body = body;
    resource.etag = "\"v7\"";
    const std::string part = At("cache/.file.bin.part");

    // The server closes the connection early: exit 1, the reason, and what
    // arrived kept under the work name.
    resource.closeAfter = 50000;
    server.Serve("/file.bin", resource);
    CliResult cut = Get(server.Url("/file.bin"));
    EXPECT_EQ(cut.exitCode, 1) << cut.out << cut.err;
    EXPECT_NE(cut.err.find("closed after 50000 of 200000 bytes"), std::string::npos) << cut.err;
    EXPECT_FALSE(fs::exists(At("cache/file.bin")));
    EXPECT_EQ(fs::file_size(part), 50000u);

    // The next get goes on from there and is stalled: Ctrl-C ends it at
    // once, keeping what arrived.
    resource.closeAfter = SIZE_MAX;
    resource.stallAfter = 50000;
    server.Serve("/file.bin", resource);
    {
        BackgroundShadow stalled({"get", server.Url("/file.bin"), "--cache", At("cache")});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (fs::file_size(part) < 100000 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(fs::file_size(part), 100000u);
        kill(stalled.Pid(), SIGINT);
        CliResult interrupted = stalled.Wait();
        EXPECT_EQ(interrupted.exitCode, 130);
        EXPECT_NE(interrupted.err.find("the same get resumes it"), std::string::npos) << interrupted.err;
    }

    resource.stallAfter = SIZE_MAX;
    server.Serve("/file.bin", resource);
    CliResult resumed = Get(server.Url("/file.bin"));
    ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
    EXPECT_TRUE(ReadFile(At("cache/file.bin")) == body);
    EXPECT_EQ(TreeListing(At("cache")), std::vector<std::string>{"file.bin"});
    const std::vector<TestHttpServer::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].Header("Range"), "bytes=50000-");
    EXPECT_EQ(requests[2].Header("Range"), "bytes=100000-");
    EXPECT_EQ(requests[2].Header("If-Range"), "\"v7\"");
}

} // namespace
} // namespace clitest
