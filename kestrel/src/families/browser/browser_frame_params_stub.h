// The Browser's platform helpers: addresses for inline documents (none on
// this platform: text is loaded as an HTML string), deleting a document
// file, releasing a page's web view, and the cookie manager's read and
// write for one cookie.
#pragma once

#include <optional>
#include <string>

#include "toolkit/foundation/future.h"
#include "toolkit/webview/web_view.h"

namespace kestrel {

// An address that serves the HTML text, or none (always none here).
tk::Future<std::optional<std::string>> browserInlineDocumentUrl(const std::string& html);
// Deletes the file that a "file:" address names; other addresses are left.
void browserRevokeInlineDocumentUrl(const std::string& address);
// No page event reaches the owner any more, and the page stops.
void browserReleaseWebView(tk::WebViewController& controller);
// The value of the first cookie of the address with the name; none when
// there is no such cookie, and on any failure.
tk::Future<std::optional<std::string>> browserGetCookie(tk::WebViewController& controller, std::string name,
                                                        std::string url);
// True once the cookie is set, false on any failure.
tk::Future<bool> browserSetCookie(tk::WebViewController& controller, tk::WebCookie cookie);

}  // namespace kestrel
