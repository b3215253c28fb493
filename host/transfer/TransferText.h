// Texts of the transfer family for people: a URL as it may be shown or
// logged, and a system error number in words.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `url` without the user name and password it may carry
// ("ftp://user:secret@host/a" becomes "ftp://host/a"); any other text comes
// back as it is.
std::wstring UrlWithoutCredentials(std::wstring_view url);

// The system's words for an errno value, starting in lower case
// ("no space left on device"); thread-safe.
std::wstring ErrnoText(int error);

} // namespace host
