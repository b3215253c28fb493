// "URLLink" driven by a scripted scheme: what stays on the disk after a
// failure, a stop and a completion, the resume of what stayed, the outcome
// and the event log line; and by "URLFile" for real copies.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "tests/host/transfer/TransferTestSupport.h"

namespace fs = std::filesystem;
using namespace transfertest;

namespace {

// A scheme that writes `bytes` of version `validator`, resuming only that
// version; it fails once `failAfter` bytes are in, or, with `block`, waits
// for the stop flag (or `unblock`) first. It records each request.
class ScriptedScheme final : public host::HostObject<IFileArchiveScheme, host::IFetchScheme> {
public:
    static IPtr<ScriptedScheme> Make() { return IPtr<ScriptedScheme>::Adopt(new ScriptedScheme()); }

    HRESULT put_Parameters(IParameters*) override { return S_OK; }
    HRESULT Transfer(IString*, IDataStream*) override { return E_NOTIMPL; }
    HRESULT Delete(IString*) override { return E_NOTIMPL; }
    host::FetchResult Fetch(const host::FetchRequest& request) override {
        {
            std::lock_guard guard(m_lock);
            requests.emplace_back(request.offset, request.validator);
        }
        host::FetchResult result;
        result.validator = validator;
        if (block && request.versionKnown) {
            // The first bytes are in before the transfer stalls.
            request.versionKnown(validator);
            EXPECT_EQ(::pwrite(request.fd, bytes.data(), 4, 0), 4);
        }
        entered = true;
        if (block && !WaitFor([&] { return request.stop->load() || unblock.load(); })) {
            ADD_FAILURE() << "never stopped";
        }
        if (request.stop->load()) {
            result.error = {E_ABORT, 0, 0, L"stopped"};
            return result;
        }
        const int64_t from = request.offset > 0 && request.validator == validator ? request.offset : 0;
        const int64_t to = failAfter >= 0 ? std::min<int64_t>(failAfter, bytes.size()) : bytes.size();
        EXPECT_EQ(::ftruncate(request.fd, from), 0);
        const int64_t count = std::max<int64_t>(to - from, 0);
        EXPECT_EQ(::pwrite(request.fd, bytes.data() + from, count, from), count);
        result.size = std::max(from, to);
        if (to < static_cast<int64_t>(bytes.size())) result.error = {E_FAIL, 56, 206, L"the connection closed"};
        else result.complete = true;
        return result;
    }
    std::vector<std::pair<int64_t, std::string>> Requests() {
        std::lock_guard guard(m_lock);
        return requests;
    }

    std::string bytes = "0123456789";
    std::string validator = "\"v1\"";
    int64_t failAfter = -1;
    bool block = false;
    std::atomic<bool> entered{false}, unblock{false};

private:
    ScriptedScheme() = default;
    ~ScriptedScheme() override = default;
    std::mutex m_lock;
    std::vector<std::pair<int64_t, std::string>> requests;
};

// References held on `object` besides the caller's.
uint32_t OtherReferences(IUnknown* object) {
    object->AddRef();
    return object->Release() - 1;
}

class UrlLinkTest : public ::testing::Test {
protected:
    bool Exists(const std::string& name) const {
        struct stat info {};
        return ::lstat((m_dir / name).c_str(), &info) == 0;
    }
    std::string Local() const { return (m_dir / "f.bin").string(); }
    IPtr<IURLLink> Link(const std::wstring& url = L"http://host/f.bin") { return NewLink(Scheme(), url, Local()); }
    IUnknown* Scheme() const { return static_cast<IFileArchiveScheme*>(m_scheme.Get()); }

    TempDir m_tmp;
    const fs::path m_dir = m_tmp.Path();
    TempDir m_logDir;
    const fs::path m_logFile = m_logDir.Path() / "events.log";
    ScopedEnv m_log{"SHADOW_EVENT_LOG", m_logFile.c_str()};
    IPtr<ScriptedScheme> m_scheme = ScriptedScheme::Make();
};

} // namespace

TEST_F(UrlLinkTest, StartRefusesWhatIsMissing) {
    IPtr<IUnknown> noFetch = Make<IUnknown>(L"Variant");
    struct Case {
        const char* what;
        IUnknown* scheme;
        std::wstring url;
        std::string local;
        int32_t direction;
    } cases[] = {
        {"no URL", Scheme(), L"", Local(), 0},
        {"no local file", Scheme(), L"http://h/f", "", 0},
        {"no scheme", nullptr, L"http://h/f", Local(), 0},
        {"a scheme without a fetch", noFetch.Get(), L"http://h/f", Local(), 0},
        {"an upload", Scheme(), L"http://h/f", Local(), 1},
    };
    for (const Case& c : cases) {
        IPtr<IURLLink> link = NewLink(c.scheme, c.url, c.local);
        EXPECT_EQ(link->Start(c.direction, 0, 0), E_INVALIDARG) << c.what;
        EXPECT_EQ(LastError(link.Get()).status, S_FALSE) << c.what;
    }
    EXPECT_TRUE(m_scheme->Requests().empty());
    EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(UrlLinkTest, AFailureKeepsTheOldFileAndWhatArrivedForTheNextStartOfTheSameUrl) {
    const std::wstring url = L"http://user:secret@host/f.bin";
    struct Case {
        const char* what;
        int64_t firstBytes;
        int32_t restart;
        std::wstring next;
        int64_t resumedFrom;
    } cases[] = {
        {"resume", 4, 0, url, 4},
        {"restart", 4, 1, url, 0},
        {"another URL", 4, 0, L"http://host/other", 0},
        {"nothing kept", 0, 0, url, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(m_dir / "f.bin", "old");
        m_scheme->failAfter = c.firstBytes;
        IPtr<IURLLink> failed = Link(url);
        ASSERT_EQ(failed->Start(0, 0, 0), E_FAIL);
        EXPECT_EQ(ReadFile(m_dir / "f.bin"), "old");
        EXPECT_EQ(ReadFile(m_dir / ".f.bin.part"), std::string("0123").substr(0, c.firstBytes));
        EXPECT_EQ(Exists(".f.bin.part"), c.firstBytes > 0);
        EXPECT_EQ(Exists(".f.bin.part-info"), c.firstBytes > 0);
        EXPECT_EQ(LastError(failed.Get()), (Outcome{E_FAIL, 56, 206, "the connection closed"}));
        EXPECT_EQ(LastLogLine(m_logFile), "URLLink: http://host/f.bin: the connection closed [error]");

        m_scheme->failAfter = -1;
        IPtr<IURLLink> next = Link(c.next);
        ASSERT_EQ(next->Start(0, c.restart, 0), S_OK);
        EXPECT_EQ(m_scheme->Requests().back(), std::make_pair(c.resumedFrom, std::string(c.resumedFrom ? "\"v1\"" : "")));
        EXPECT_EQ(ReadFile(m_dir / "f.bin"), "0123456789");
        EXPECT_FALSE(Exists(".f.bin.part"));
        EXPECT_FALSE(Exists(".f.bin.part-info"));
        EXPECT_EQ(LastError(next.Get()), (Outcome{S_OK, 0, 0, ""}));
    }
}

TEST_F(UrlLinkTest, TurnOffEndsABlockedFetchAndASecondLinkIsRefused) {
    m_scheme->block = true;
    IPtr<IURLLink> link = Link();
    IPtr<IStep> step = link.Query<IStep>();
    ASSERT_EQ(link->Start(0, 0, 1), S_OK);
    ASSERT_TRUE(WaitFor([&] { return m_scheme->entered.load(); }));
    EXPECT_TRUE(step->IsRunning());
    EXPECT_EQ(link->Start(0, 0, 1), E_FAIL) << "one transfer at a time";
    // While bytes arrive the note already names their version: a process
    // that ends now leaves a work file the next start can resume.
    EXPECT_NE(ReadFile(m_dir / ".f.bin.part-info").find("\"v1\""), std::string::npos);

    IPtr<IURLLink> second = Link();
    EXPECT_EQ(second->Start(0, 0, 0), E_FAIL);
    EXPECT_EQ(LastError(second.Get()).text, "another transfer is writing " + Local() + " already");

    ASSERT_EQ(step->TurnOff(), S_OK);
    EXPECT_FALSE(step->IsRunning());
    EXPECT_EQ(LastError(link.Get()), (Outcome{E_ABORT, 0, 0, "stopped"}));
    EXPECT_EQ(LastLogLine(m_logFile),
              "URLLink: http://host/f.bin: another transfer is writing " + Local() + " already [error]")
        << "the refusal is logged, the stop is not";
    EXPECT_FALSE(Exists("f.bin"));
    double ms = -1;
    EXPECT_EQ(step->get_ExecutionTime(&ms), S_OK);
    EXPECT_GE(ms, 0);
}

TEST_F(UrlLinkTest, ALinkReleasedWhileItRunsFinishesAndGoes) {
    m_scheme->block = true;
    {
        IPtr<IStep> step = Link().Query<IStep>();
        ASSERT_EQ(step->TurnOn(), S_OK);
        ASSERT_TRUE(WaitFor([&] { return m_scheme->entered.load(); }));
    }
    m_scheme->unblock = true;
    EXPECT_TRUE(WaitFor([&] { return OtherReferences(Scheme()) == 0; }))
        << "the link, and its hold on the scheme, went when the transfer ended";
    EXPECT_EQ(ReadFile(m_dir / "f.bin"), "0123456789");
}

TEST_F(UrlLinkTest, LinksAreReplacedNeverFollowed) {
    const fs::path target = m_dir / "target";
    WriteFile(target, "target");
    const fs::path source = m_dir / "source";
    WriteFile(source, "new content");
    IPtr<IFileArchiveScheme> files = Make<IFileArchiveScheme>(L"URLFile");

    // A link under the work name: refused, its target untouched.
    fs::create_symlink(target, m_dir / ".f.bin.part");
    IPtr<IURLLink> link = NewLink(files.Get(), host::FromUtf8(source.string()), Local());
    ASSERT_EQ(link->Start(0, 0, 0), E_FAIL);
    EXPECT_EQ(LastError(link.Get()).text, "the work file " + (m_dir / ".f.bin.part").string() + " is not a regular file");
    fs::remove(m_dir / ".f.bin.part");

    // A link under the local name: replaced by the file.
    fs::create_symlink(target, m_dir / "f.bin");
    ASSERT_EQ(link->Start(0, 0, 0), S_OK);
    EXPECT_FALSE(fs::is_symlink(m_dir / "f.bin"));
    EXPECT_EQ(ReadFile(m_dir / "f.bin"), "new content");
    EXPECT_EQ(ReadFile(target), "target");
}

TEST_F(UrlLinkTest, PlacesThatCannotTakeTheFileFail) {
    fs::create_directory(m_dir / "folder");
    struct Case {
        std::string local;
        std::string text;
    } cases[] = {
        {(m_dir / "missing" / "f").string(), "the folder " + (m_dir / "missing").string() + " does not exist"},
        {(m_dir / "folder").string(), (m_dir / "folder").string() + " is a folder"},
    };
    for (const Case& c : cases) {
        IPtr<IURLLink> link = NewLink(Scheme(), L"http://host/f", c.local);
        ASSERT_EQ(link->Start(0, 0, 0), E_FAIL) << c.local;
        EXPECT_EQ(LastError(link.Get()).text, c.text);
        EXPECT_EQ(LastLogLine(m_logFile), "URLLink: http://host/f: " + c.text + " [error]");
    }
    EXPECT_FALSE(Exists("missing"));
    EXPECT_TRUE(fs::is_empty(m_dir / "folder"));
    EXPECT_TRUE(m_scheme->Requests().empty());
}
