// How a URL may be shown or logged, by the module and by its hosts alike:
// never with its password.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// `url` without the user name and password it may carry
// ("ftp://user:secret@host/a" becomes "ftp://host/a"), also of a URL that
// stands inside another (a name under a base URL may itself be a URL); any
// other text comes back as it is.
inline std::wstring UrlWithoutCredentials(std::wstring_view url) {
    std::wstring shown;
    size_t from = 0;
    for (size_t scheme; (scheme = url.find(L"://", from)) != std::wstring_view::npos;) {
        const size_t authority = scheme + 3;
        const size_t end = std::min(url.find_first_of(L"/?#", authority), url.size());
        const size_t at = url.substr(0, end).rfind(L'@');
        shown.append(url.substr(from, authority - from));
        from = at == std::wstring_view::npos || at < authority ? authority : at + 1;
    }
    shown.append(url.substr(from));
    return shown;
}
