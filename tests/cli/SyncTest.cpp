// `shadow fas create` and `shadow sync`: a scheme file written for a folder,
// an update and a commit through the ShadowList step, and the arguments
// refused before anything runs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CliProcess.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

class SyncCli : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(At("registry.ini"), "");
        setenv("SHADOW_REGISTRY", At("registry.ini").c_str(), 1);
        setenv("SHADOW_EVENT_LOG", At("events.log").c_str(), 1);
        fs::create_directories(At("client"));
    }
    void TearDown() override {
        unsetenv("SHADOW_REGISTRY");
        unsetenv("SHADOW_EVENT_LOG");
    }
    std::string At(const std::string& relative) const { return m_tree / relative; }
    // Whether the loaded module offers the ShadowList step.
    static bool HaveShadowList() { return RunShadow({"list", "ShadowList"}).exitCode == 0; }

    TempFolder m_tree;
};

TEST_F(SyncCli, FasCreateWritesTheSchemeFileOfAFolder) {
    WriteFile(At("server/a.txt"), "alpha");
    WriteFile(At("server/sub/b.txt"), "bravo");
    CliResult r = RunShadow({"fas", "create", At("server"), "lists/all.fas"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "lists/all.fas: 2 files\n");
    const std::string scheme = ReadFile(At("server/lists/all.fas"));
    EXPECT_EQ(scheme.rfind("FAS-SCHEME 1\nserial 1\n", 0), 0u) << scheme;
    r = RunShadow({"fas", "create", At("server"), "lists/all.fas"});
    EXPECT_NE(ReadFile(At("server/lists/all.fas")).find("serial 2\n"), std::string::npos);
}

TEST_F(SyncCli, RefusesBadArguments) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"sync", "pull", At("server"), At("client")}, "unknown mode \"pull\""},
        {{"sync", "update", "sftp://me:secret@host/x", At("client")}, "~/.netrc"},
        {{"sync", "update", At("client"), "http://host/x"}, "CLIENT must be a local folder"},
        {{"sync", "update", At("client"), At("client"), "--fas", "../x.fas"}, "relative to its side"},
        {{"sync", "update", At("client")}, "expected MODE SERVER CLIENT"},
        {{"fas", "create", "ftp://me:secret@host/x", "s.fas"}, "~/.netrc"},
        {{"fas", "create", At("client"), "/abs.fas"}, "relative to its side"},
    };
    for (const Case& c : cases) {
        CliResult r = RunShadow(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
    }
}

TEST_F(SyncCli, UpdateThenCommitThroughTheShadowListStep) {
    if (!HaveShadowList()) GTEST_SKIP() << "the module offers no ShadowList step yet";
    WriteFile(At("server/a.txt"), "alpha");
    ASSERT_EQ(RunShadow({"fas", "create", At("server"), "scheme.fas"}).exitCode, 0);
    CliResult r = RunShadow({"sync", "update", At("server"), At("client"), "--verbose"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(At("client/a.txt")), "alpha");
    EXPECT_NE(r.out.find("1 fetched"), std::string::npos) << r.out;

    WriteFile(At("client/a.txt"), "alpha, edited");
    r = RunShadow({"sync", "commit", At("server"), At("client")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(At("server/a.txt")), "alpha, edited");
    // A second client that never updated is refused: exit 1 and the reason.
    fs::create_directories(At("stale"));
    WriteFile(At("stale/a.txt"), "stale");
    r = RunShadow({"sync", "commit", At("server"), At("stale")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("update first"), std::string::npos) << r.err;
}

} // namespace
} // namespace clitest
