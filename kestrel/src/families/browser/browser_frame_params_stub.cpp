#include "kestrel/src/families/browser/browser_frame_params_stub.h"

#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

namespace kestrel {

namespace {

// The path of a local "file:" address ("file:///p" or "file:/p"), if any.
std::optional<std::string> filePath(const std::string& address) {
  static const std::string kLocal = "file://";
  if (address.rfind(kLocal, 0) == 0) {
    std::string rest = address.substr(kLocal.size());
    if (rest.empty() || rest[0] != '/') return std::nullopt;  // a remote host
    return rest;
  }
  if (address.rfind("file:/", 0) == 0) return address.substr(5);
  return std::nullopt;
}

}  // namespace

tk::Future<std::optional<std::string>> browserInlineDocumentUrl(const std::string&) {
  return tk::Future<std::optional<std::string>>::value(std::nullopt);
}

void browserRevokeInlineDocumentUrl(const std::string& address) {
  const auto path = filePath(address);
  if (!path) return;
  std::error_code error;
  std::filesystem::remove(*path, error);
  if (error) std::cout << "Browser: could not delete a setText document file: " << error.message() << std::endl;
}

void browserReleaseWebView(tk::WebViewController& controller) {
  try {
    controller.release();
  } catch (const std::exception& e) {
    std::cout << "Browser: could not stop a disposed webview: " << e.what() << std::endl;
  }
}

tk::Future<std::optional<std::string>> browserGetCookie(tk::WebViewController& controller, std::string name,
                                                        std::string url) {
  tk::Future<std::vector<tk::WebCookie>> cookies;
  try {
    cookies = controller.cookiesFor(url);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  try {
    for (const tk::WebCookie& cookie : co_await cookies) {
      if (cookie.name == name) co_return cookie.value;
    }
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

tk::Future<bool> browserSetCookie(tk::WebViewController& controller, tk::WebCookie cookie) {
  try {
    co_await controller.setCookie(cookie);
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

}  // namespace kestrel
