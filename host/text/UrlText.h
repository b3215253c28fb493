// A URL as it may be shown or logged: never with its password.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `url` without the user name and password it may carry
// ("ftp://user:secret@host/a" becomes "ftp://host/a"), also of a URL that
// stands inside another; any other text comes back as it is.
std::wstring UrlWithoutCredentials(std::wstring_view url);

} // namespace host
