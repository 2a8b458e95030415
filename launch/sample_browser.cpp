/*
 * Sets up a Browser widget with a built-in HTML page and plays the host's side of its events.
 * add() writes the heading and the Browser, naming the function the page may call. answer() then
 * switches on the channel: it replies to a navigation request and to a function call, and only
 * prints or quietly accepts the rest. Replies are tagged values encoded through the caller's
 * `tagged`, and calls_ numbers the function calls across frames.
 */
#include "launch/sample_browser.h"

#include <iostream>
#include <string>

#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/models.h"
#include "launch/sample_records.h"
#include "toolkit/foundation/utf.h"

namespace sample_browser {

namespace {

using kestrel::testing::RecordBytes;
using sample_records::bounds;
using sample_records::eventOf;

constexpr std::int64_t kHeadingId = 761;
// The same name is spelled out in the page's onclick below, so renaming it means changing both.
constexpr const char* kFunction = "greetHost";

// Kept to ASCII: the record writer takes ASCII texts.
constexpr const char* kPage =
    "<!doctype html><html><head><meta charset='utf-8'><title>A page from the host</title><style>"
    "body{font-family:Inter,sans-serif;margin:20px;background:#f6f7f9;color:#1d2430}"
    "h1{font-size:20px;margin:0 0 8px}p{font-size:14px;line-height:1.5;max-width:34em}"
    "button{font:inherit;font-size:14px;padding:6px 14px;border-radius:6px;border:1px solid #4a6fd0;"
    "background:#4a6fd0;color:#fff;cursor:pointer}#answer{font-weight:600;color:#2e7d5b}"
    ".tall{height:420px;margin-top:16px;border-radius:8px;background:linear-gradient(#dfe6f5,#f6f7f9)}"
    "</style></head><body><h1>A page from the host</h1>"
    "<p>This page came from the host as the Browser's text. The button calls <code>greetHost</code>, "
    "a function the host bound; the host answers by running a script in the page.</p>"
    "<button onclick=\"greetHost('hello', 42)\">Greet the host</button>"
    "<p id='answer'>No answer yet.</p><div class='tall'></div></body></html>";

}  // namespace

std::vector<std::int64_t> BrowserHost::add(kestrel::testing::WireMessage& message) const {
  using namespace kestrel::type;
  RecordBytes heading = bounds({}, {20, 12, 560, 24});
  heading.field(2945).string("A Browser showing the host's page");
  heading.field(1160).byte(2);
  message.whole(kLabel, kHeadingId, 1, heading);
  RecordBytes browser = bounds({}, {20, 44, 620, 420});
  // A list of one name: the number in front is the length plus one.
  browser.field(192).varint(2).string(kFunction);  // functionNames
  browser.field(194).string(kPage);                // text
  browser.field(1160).byte(2);
  message.whole(kBrowser, kBrowserId, 1, browser);
  return {kHeadingId, kBrowserId};
}

bool BrowserHost::answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f,
                         const TaggedOnEngine& tagged) {
  namespace ch = kestrel::channel;
  // Turns away everything but this one Browser, so the switch needs to look at the channel alone.
  if (f.type != kestrel::type::kBrowser || f.id != kBrowserId) return false;
  switch (f.channel) {
    case ch::kLocationChanging:
      // The host's LocationListener lets every navigation go.
      host.send(kestrel::testhost::frameTo(kestrel::type::kBrowser, kBrowserId, ch::kLocationchangingResult,
                                           tagged(kestrel::TaggedMap{{"doit", true}})));
      return true;
    case ch::kBrowserFunctionCall: {
      // Counted before use, so the first call shows as 1 in the log, in the page's text and as
      // reqId.
      ++calls_;
      std::cout << "[sample] " << kFunction << " called by the page (call " << calls_ << ")" << std::endl;
      // Writes into the element with id 'answer' in kPage, so that id has to stay. Only a number
      // is spliced into the quoted JavaScript text; free text would need escaping first. The
      // closing 'answered' is the script's final value.
      const std::string script = "document.getElementById('answer').textContent = 'The host answered call " +
                                 std::to_string(calls_) + ".'; 'answered'";
      host.send(kestrel::testhost::frameTo(
          kestrel::type::kBrowser, kBrowserId, ch::kEvaluate,
          tagged(kestrel::TaggedMap{{"script", tk::utf8ToUtf16(script)}, {"reqId", calls_}})));
      return true;
    }
    // Only the arrival is noted; neither the result nor its request number is read.
    case ch::kEvaluateResult: std::cout << "[sample] the page ran the host's script" << std::endl; return true;
    case ch::kLocationChanged:
    case ch::kProgressCompleted:
    case ch::kTitleChanged: {
      const kestrel::VEvent event = eventOf(f);
      const char* what = f.channel == ch::kLocationChanged     ? "Location/changed"
                         : f.channel == ch::kProgressCompleted ? "Progress/completed"
                                                               : "Title/changed";
      std::cout << "[sample] Browser " << what;
      // The text is optional, and without it the line ends after the event's name.
      if (event.text) std::cout << ": " << tk::utf16ToUtf8(*event.text);
      std::cout << std::endl;
      return true;
    }
    default:
      // These channels are claimed without printing; any other yields false, so the caller can
      // offer the frame elsewhere.
      return f.channel == ch::kProgressChanged || f.channel == ch::kNavigationState ||
             f.channel == ch::kNavigateRequest;
  }
}

}  // namespace sample_browser
