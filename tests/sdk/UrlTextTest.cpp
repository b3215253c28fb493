// URLs as they may be shown: never with a password, wherever it stands.
#include <gtest/gtest.h>

#include "sdk/UrlText.h"

TEST(UrlText, LeavesOutEveryUserAndPassword) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"ftp://user:secret@host/a", L"ftp://host/a"},
        {L"sftp://user@host:22/a@b", L"sftp://host:22/a@b"},
        {L"http://a:b@c@host?x=@", L"http://host?x=@"},
        {L"http://base/dl/ftp://u:secret@h/f.bin", L"http://base/dl/ftp://h/f.bin"},
        {L"http://host/a", L"http://host/a"},
        {L"no url at all @", L"no url at all @"},
        {L"://@", L"://"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(UrlWithoutCredentials(url), shown) << testing::PrintToString(url);
}
