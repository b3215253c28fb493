// `shadow upload` to a local folder: files sent and the source emptied, or
// kept with --keep; a URL with a password and a missing source refused.
#include <gtest/gtest.h>

#include "CliProcess.h"

namespace fs = std::filesystem;
using namespace clitest;

namespace {

class UploadCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_src / "sub");
        WriteFile(m_src / "a.txt", "alpha");
        WriteFile(m_src / "b.bin", "bravo bytes");
        WriteFile(m_src / "sub" / "kept", "sub-folders are not sent");
    }
    TempFolder m_tmp;
    const fs::path m_src = m_tmp.Path() / "src";
    const fs::path m_dst = m_tmp.Path() / "dst";
};

} // namespace

TEST_F(UploadCliTest, SendsTheFilesAndEmptiesTheSourceUnlessKept) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "--keep" : "default");
        std::vector<std::string> args{"upload", m_src.string(), keep ? m_dst.string() : "file://" + m_dst.string()};
        if (keep) args.push_back("--keep");
        const CliResult r = RunShadow(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("2 of 2 files sent"), std::string::npos) << r.out;
        EXPECT_EQ(ReadFile(m_dst / "a.txt"), "alpha");
        EXPECT_EQ(ReadFile(m_dst / "b.bin"), "bravo bytes");
        EXPECT_EQ(fs::exists(m_src / "a.txt"), keep);
        EXPECT_EQ(fs::exists(m_src / "b.bin"), keep);
        EXPECT_TRUE(fs::exists(m_src / "sub" / "kept"));
        EXPECT_FALSE(fs::exists(m_dst / "sub"));
    }
}

TEST_F(UploadCliTest, RefusesAPasswordInTheUrlAndAMissingSource) {
    CliResult r = RunShadow({"upload", m_src.string(), "sftp://me:Secr3tWord@host/dir"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("~/.netrc"), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find("Secr3tWord"), std::string::npos);
    EXPECT_TRUE(fs::exists(m_src / "a.txt"));

    r = RunShadow({"upload", (m_tmp.Path() / "none").string(), m_dst.string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("source folder"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(m_dst));
}
