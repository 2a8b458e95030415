// The Browser's host operations, their replies, and the address and header
// rules they share with the page events.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <iostream>
#include <memory>
#include <utility>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/families/browser/browser_frame_params_stub.h"
#include "kestrel/src/families/browser/browser_page_calls.h"
#include "kestrel/src/families/browser/browser_tessel.h"
#include "kestrel/src/families/browser/page_json.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {

namespace {

using browser_calls::done;
using browser_calls::safely;
using browser_calls::within;

// Script requests get this as their error when no usable controller exists; cookie requests answer
// in their own form instead.
constexpr const char* kNoDisplay = "no display is available here to show web pages";
constexpr const char* kDisposed = "the browser was disposed";

struct OpName {
  std::int64_t channel;
  const char* name;
};
// This table also decides what is registered: registerOps() installs one handler per row, and
// opName() takes its log names from here.
constexpr OpName kOps[] = {
    {channel::kLocationchangingResult, "locationchanging/result"},
    {channel::kNavigate, "navigate"},
    {channel::kBack, "back"},
    {channel::kForward, "forward"},
    {channel::kReload, "reload"},
    {channel::kStop, "stop"},
    {channel::kExecute, "execute"},
    {channel::kEvaluate, "evaluate"},
    {channel::kGetCookie, "getCookie"},
    {channel::kSetCookie, "setCookie"},
};

// A channel without a row gives "?", so the result can be printed without a null check.
const char* opName(std::int64_t channel) {
  for (const OpName& op : kOps) {
    if (op.channel == channel) return op.name;
  }
  return "?";
}

// A body the host should not have sent; `answered` when a reply still goes.
void logBadBody(std::int64_t id, std::int64_t channel, const std::string& why, bool answered = false) {
  std::cout << "[browser] Browser " << id << ": \"" << opName(channel) << "\" " << (answered ? "answered" : "dropped")
            << ": " << why << std::endl;
}

std::u16string u16(const std::string& text) { return tk::utf8ToUtf16(text); }

// ---- body fields ----

const TaggedValue* field(const TaggedValue& body, const char* key) { return body.find(key); }

// A missing field and one of another type both give nullopt, while an empty text is a value. Code
// that must tell absent from wrongly typed, such as the cookie flags, looks at field() itself.
std::optional<std::string> textField(const TaggedValue& body, const char* key) {
  const TaggedValue* value = field(body, key);
  if (value == nullptr || !value->isText()) return std::nullopt;
  return tk::utf16ToUtf8(value->asText());
}

bool isNumber(const TaggedValue& value) { return value.isInt() || value.isDouble(); }

// An error wins over a value. With neither, the reply holds reqId alone, which is how a successful
// execute answers; a null TaggedValue counts as a value and is set under "value".
void sendScriptReply(std::int64_t id, std::int64_t reqId, std::optional<std::string> error,
                     std::optional<TaggedValue> value = std::nullopt) {
  TaggedMap reply;
  reply.set("reqId", reqId);
  if (error) {
    reply.set("error", u16(*error));
  } else if (value) {
    reply.set("value", std::move(*value));
  }
  VintraCommService::sendTo(type::kBrowser, id, channel::kEvaluateResult, std::move(reply));
}

// The request id travels in detail. A get answers with the cookie's text or with no text, a set
// with the text "true" or "false".
void sendCookieReply(std::int64_t id, std::int64_t reqId, std::optional<std::string> text) {
  VEvent event;
  event.detail = reqId;
  if (text) event.text = u16(*text);
  VintraCommService::sendTo(type::kBrowser, id, channel::kCookie, event);
}

// The controller is called only before the first suspension: it may be gone
// by the time the page answers, the reply is not.
tk::Future<void> runScript(tk::WebViewController* controller, std::int64_t id, std::int64_t reqId, std::string script,
                           bool returnsResult) {
  if (controller == nullptr) {
    sendScriptReply(id, reqId, kNoDisplay);
    co_return;
  }
  // An execute has no result to carry. done() turns the void future into a bool because within()
  // keeps its result in an optional, which cannot hold void; only the error is read.
  if (!returnsResult) {
    const auto outcome =
        co_await within(done(safely([&] { return controller->runJavaScript(script); })), browser_limits::kCallTimeout);
    sendScriptReply(id, reqId, outcome.error);
    co_return;
  }
  // safely() turns a throw of the call itself into a failed future, and within() turns failures
  // and time-outs into an error text, so each path below ends in a reply.
  const auto outcome = co_await within(safely([&] { return controller->runJavaScriptReturningResult(script); }),
                                       browser_limits::kCallTimeout);
  if (outcome.error) {
    sendScriptReply(id, reqId, outcome.error);
    co_return;
  }
  // within() fills either value or error, so the return above is what makes this dereference
  // valid. The inner optional may still be empty, which is answered as a null value.
  const std::optional<std::string>& json = *outcome.value;
  // The size is tested before parsing, so an oversized result costs no parse.
  if (!json) {
    sendScriptReply(id, reqId, std::nullopt, TaggedValue());
  } else if (json->size() > browser_limits::kMaxResultBytes) {
    sendScriptReply(id, reqId, "the result is larger than 16 MB");
  } else {
    try {
      // A parse failure lands in the catch below and its text becomes the reply's error.
      sendScriptReply(id, reqId, std::nullopt, plainValue(parsePageJson(*json)));
    } catch (const std::exception& e) {
      sendScriptReply(id, reqId, e.what());
    }
  }
}

// A missing controller, an address that parseAddress() rejects, a failed call and a time-out all
// end in the same reply without text.
tk::Future<void> getCookie(tk::WebViewController* controller, std::int64_t id, std::int64_t reqId, std::string name,
                           std::string url) {
  std::optional<std::string> value;
  if (controller != nullptr && parseAddress(url)) {
    const auto outcome = co_await within(browserGetCookie(*controller, name, url), browser_limits::kCallTimeout);
    if (outcome.value) value = *outcome.value;
  }
  sendCookieReply(id, reqId, value);
}

// Only a call that answers true within the time gives "true". A missing controller, a failure and
// a time-out all leave the flag false.
tk::Future<void> setCookie(tk::WebViewController* controller, std::int64_t id, std::int64_t reqId,
                           tk::WebCookie cookie) {
  bool set = false;
  if (controller != nullptr) {
    const auto outcome = co_await within(browserSetCookie(*controller, cookie), browser_limits::kCallTimeout);
    set = outcome.value.value_or(false);
  }
  sendCookieReply(id, reqId, set ? "true" : "false");
}

// ---- addresses ----

bool isSchemeStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}
// Finds bytes below 0x20 and the byte 0x7F. The cast matters where char is signed: the UTF-8 byte
// 0xC3 would otherwise be negative and count as below 0x20.
bool hasControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Holds what the callers compare: the host comes without user info and port, and the fragment is
// dropped. An empty scheme means a relative address, and an absent host or query differs from an
// empty one.
struct AddressParts {
  std::string scheme;
  std::optional<std::string> host;
  std::string path;
  std::optional<std::string> query;
};

// Splits by hand and in order: scheme, fragment, authority, query. The text "//u@Host:90/a?b=1#c"
// gives an empty scheme, the host "host", the path "/a" and the query "b=1". Control characters
// and an unclosed "[" give nullopt.
std::optional<AddressParts> addressParts(const std::string& address) {
  if (hasControl(address)) return std::nullopt;
  AddressParts parts;
  std::string rest = address;
  const std::size_t colon = address.find(':');
  const std::size_t delimiter = address.find_first_of("/?#");
  // The colon ends a scheme only when it comes before any "/", "?" or "#" and only scheme
  // characters precede it. So "a/b:c" has no scheme, while "host:80/x" is read as the scheme
  // "host" with the path "80/x".
  if (colon != std::string::npos && colon > 0 && (delimiter == std::string::npos || colon < delimiter) &&
      isSchemeStart(address[0]) && std::all_of(address.begin(), address.begin() + colon, isSchemeChar)) {
    parts.scheme = lower(address.substr(0, colon));
    rest = address.substr(colon + 1);
  }
  // The fragment goes first, so that a "/" or "?" inside it is not taken for the end of the
  // authority or the start of the query.
  const std::size_t fragment = rest.find('#');
  if (fragment != std::string::npos) rest.resize(fragment);
  if (rest.rfind("//", 0) == 0) {
    const std::size_t end = rest.find_first_of("/?", 2);
    std::string authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
    // The last "@" ends the user info, so an "@" within it does no harm: "a@b@c" gives the host
    // "c".
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    // An IPv6 literal has colons of its own, so the port is cut after the closing bracket and not
    // at the first colon: "[::1]:90" becomes "[::1]".
    if (!authority.empty() && authority[0] == '[') {
      const std::size_t close = authority.find(']');
      if (close == std::string::npos) return std::nullopt;
      authority.resize(close + 1);
    } else if (const std::size_t port = authority.find(':'); port != std::string::npos) {
      authority.resize(port);
    }
    parts.host = lower(authority);
  }
  // Without a question mark find() gives npos, substr() then takes the whole rest as the path, and
  // the query stays absent.
  const std::size_t question = rest.find('?');
  parts.path = rest.substr(0, question);
  if (question != std::string::npos) parts.query = rest.substr(question + 1);
  return parts;
}

// The result is negative for a character that is no hex digit; queryDecoded() tests for that
// before it computes a byte.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query form decoding: "+" is a space, "%XX" a byte; a bad escape stays.
std::string queryDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // For example "a%2Fb+c%4" becomes "a/b c%4": 2 and F give 2 * 16 + 15 = 47, a slash, while the
    // last escape is cut short and copied as it stands.
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The first match wins. Pairs are split before decoding, so an escaped "%26" inside a value does
// not end it. A name without "=" gives an empty text, no match gives nullopt.
std::optional<std::string> queryParameter(const std::string& query, const std::string& name) {
  std::size_t start = 0;
  // The "<=" also visits the empty piece of an empty query or after a trailing "&"; start then
  // becomes size + 1 and the loop ends.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const std::size_t eq = pair.find('=');
    if (queryDecoded(pair.substr(0, eq)) == name) {
      return eq == std::string::npos ? std::string() : queryDecoded(pair.substr(eq + 1));
    }
    start = end + 1;
  }
  return std::nullopt;
}

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  int parts = 0;
  std::size_t start = 0;
  int first = -1;
  while (start <= host.size()) {
    std::size_t end = host.find('.', start);
    if (end == std::string::npos) end = host.size();
    const std::string part = host.substr(start, end - start);
    // This test comes before stoi(), which therefore gets one to three digits and can neither fail
    // to convert nor overflow.
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit)) return false;
    const int value = std::stoi(part);
    if (value > 255) return false;
    if (parts == 0) first = value;
    ++parts;
    start = end + 1;
  }
  return parts == 4 && first == 127;
}

std::string trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

// Fails only for control characters or an unclosed "[". A relative text such as "page" succeeds
// with an empty scheme, so callers that need an absolute address test the scheme as well.
std::optional<ParsedAddress> parseAddress(const std::string& address) {
  const auto parts = addressParts(address);
  if (!parts) return std::nullopt;
  return ParsedAddress{parts->scheme};
}

// Unwraps an address only on a loopback host, with a path ending in "/proxy" and a non-empty "url"
// parameter; anything else comes back unchanged. A query of "url=a%3Ab" there gives "a:b".
std::string unproxyUrl(const std::string& address) {
  const auto parts = addressParts(address);
  if (!parts || !parts->query || !parts->host || !isLoopbackHost(*parts->host)) return address;
  const std::string suffix = "/proxy";
  // The length is compared first, because the subtraction in the next test would wrap around for a
  // path shorter than the suffix.
  if (parts->path.size() < suffix.size() ||
      parts->path.compare(parts->path.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return address;
  }
  const auto target = queryParameter(*parts->query, "url");
  return target && !target->empty() ? *target : address;
}

// Each entry is one "Name: value" text, and an unusable entry is skipped without touching the
// others. A repeated name in any letter case replaces the earlier one in its place: "A: 1", "B:
// 2", "a: 3" gives a = 3, then B = 2.
std::vector<std::pair<std::string, std::string>> parseHeaders(const TaggedValue* headers) {
  std::vector<std::pair<std::string, std::string>> out;
  if (headers == nullptr || !headers->isList()) return out;
  for (const TaggedValue& entry : headers->asList()) {
    if (!entry.isText()) continue;
    const std::string line = tk::utf16ToUtf8(entry.asText());
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    // The first colon splits, so a value may hold more of them. Trimming comes before the control
    // test, so that test sees only what lies inside the name and the value.
    std::string name = trimmed(line.substr(0, colon));
    std::string value = trimmed(line.substr(colon + 1));
    // A line break in a header would let the page's request carry another.
    if (name.empty() || hasControl(name) || hasControl(value)) continue;
    const auto same =
        std::find_if(out.begin(), out.end(), [&](const auto& header) { return lower(header.first) == lower(name); });
    if (same != out.end()) {
      *same = {std::move(name), std::move(value)};
    } else {
      out.emplace_back(std::move(name), std::move(value));
    }
  }
  return out;
}

// Copies the tree and turns any kind other than null, bool, int, double, text, list and map into
// null, at every depth. The recursion goes as deep as the value is nested.
TaggedValue plainValue(const TaggedValue& value) {
  if (value.isNull() || value.isBool() || value.isInt() || value.isDouble() || value.isText()) return value;
  if (value.isList()) {
    TaggedValue::List out;
    out.reserve(value.asList().size());
    for (const TaggedValue& item : value.asList()) out.push_back(plainValue(item));
    return TaggedValue(std::move(out));
  }
  if (value.isMap()) {
    TaggedMap out;
    for (const auto& [key, item] : value.asMap()) out.set(key, plainValue(item));
    return TaggedValue(std::move(out));
  }
  return TaggedValue();
}

// ---- routing ----------------------------------------------------------------

void BrowserImpl::registerOps() {
  // The handlers belong to the widget type, not to one browser: each finds its browser by id when
  // a message comes, so nothing has to be unregistered when a browser goes.
  for (const OpName& op : kOps) {
    const std::int64_t channel = op.channel;
    VintraCommService::onWidgetOp(type::kBrowser, channel,
                                  [channel](std::int64_t id, Bytes bytes, std::size_t start, std::size_t) -> OpResult {
                                    const LiveMap& live = liveMapOf<BrowserImpl>();
                                    const auto it = live.find(id);
                                    // False says that no live browser has this id. A body that
                                    // cannot be decoded returns true below, since the browser
                                    // exists and the message has been dealt with by logging it.
                                    if (it == live.end()) return false;
                                    TaggedValue body;
                                    try {
                                      body = TaggedValues::decodeAt(bytes, start);
                                    } catch (const std::exception& e) {
                                      logBadBody(id, channel, e.what());
                                      return true;
                                    }
                                    static_cast<BrowserImpl*>(it->second)->enqueueOp(channel, std::move(body));
                                    return true;
                                  });
  }
}

// The body is checked on arrival, but the page is touched only when the op's turn comes. Ops run
// one at a time in arrival order; an op without run was refused and ends here.
void BrowserImpl::enqueueOp(std::int64_t channel, TaggedValue body) {
  QueuedOp op = opFor(channel, body);
  if (!op.run) return;
  // A verdict answers the renderer's own question, which waits 300 ms at
  // most: it never waits behind a slow script of the same browser.
  if (channel == channel::kLocationchangingResult) {
    op.run();
    return;
  }
  ops_.push_back(std::move(op));
  // While an op is running its completion picks up the new one. Starting it here as well would let
  // two ops overlap.
  if (!opRunning_) runNextOp();
}

// Ops that finish at once are handled in this loop without recursion. The first unfinished one
// leaves opRunning_ true and returns, and its completion enters here again.
void BrowserImpl::runNextOp() {
  while (!ops_.empty()) {
    // The op leaves the queue before it runs, so dropQueuedOps() cannot answer a request that is
    // already under way.
    QueuedOp op = std::move(ops_.front());
    ops_.pop_front();
    opRunning_ = true;
    tk::Future<void> finished;
    try {
      finished = op.run();
    } catch (const std::exception& e) {
      std::cout << "[browser] Browser " << modelId() << ": operation failed: " << e.what() << std::endl;
      // A throwing op must not block the queue, so the loop goes on to the next one.
      continue;
    }
    if (!finished.valid() || finished.isComplete()) continue;
    finished.onComplete(pageLife_.guard([this] { runNextOp(); }));
    return;
  }
  opRunning_ = false;
}

// Answers the waiting requests on dispose. The running op is no longer in the queue and sends its
// own reply; ops made by now() have no drop handler because they never reply.
void BrowserImpl::dropQueuedOps() {
  std::deque<QueuedOp> left = std::exchange(ops_, {});
  for (QueuedOp& op : left) {
    if (op.drop) op.drop();
  }
}

// Turns a decoded body into an op and leaves the work to its run. A refused body gives an op
// without run, which enqueueOp() discards.
BrowserImpl::QueuedOp BrowserImpl::opFor(std::int64_t channel, const TaggedValue& body) {
  const std::int64_t id = modelId();
  // Wraps a synchronous step as a finished future. The queue therefore moves on at once, and a
  // load begun by navigate or reload does not hold back the next op.
  auto now = [](std::function<void()> step) {
    return QueuedOp{[step = std::move(step)] {
                      step();
                      return tk::Future<void>::ready();
                    },
                    nullptr};
  };
  // Failures of the page's history and stop calls change nothing here.
  auto page = [this](auto call) {
    if (usable()) safely([&] { return call(*controller_); });
  };
  switch (channel) {
    case channel::kLocationchangingResult: {
      // A missing doit counts as consent. A value of another type is refused, which leaves the
      // pending verdict to its timer.
      const TaggedValue* doit = field(body, "doit");
      if (doit != nullptr && !doit->isBool()) {
        logBadBody(id, channel, "doit is not a bool");
        return {};
      }
      const bool verdict = doit == nullptr || doit->asBool();
      return now([this, verdict] { answerVerdict(verdict); });
    }
    case channel::kNavigate: {
      const TaggedValue* seq = field(body, "seq");
      if (seq != nullptr && !isNumber(*seq)) {
        logBadBody(id, channel, "seq is not a number");
        return {};
      }
      const double raw = seq == nullptr ? 0.0 : seq->isInt() ? static_cast<double>(seq->asInt()) : seq->asDouble();
      // NaN and infinity have no integer value, so they are refused before the cast below.
      if (!std::isfinite(raw)) {
        logBadBody(id, channel, "seq is not finite");
        return {};
      }
      // An integer seq bypasses the double, which cannot hold every integer above 2^53. A double
      // is cut toward zero, so 3.7 becomes 3, and a missing seq counts as 0.
      const std::int64_t number = seq != nullptr && seq->isInt() ? seq->asInt() : static_cast<std::int64_t>(raw);
      return now([this, number, body] { navigate(number, body); });
    }
    case channel::kBack: return now([page] { page([](tk::WebViewController& c) { return c.goBack(); }); });
    case channel::kForward: return now([page] { page([](tk::WebViewController& c) { return c.goForward(); }); });
    case channel::kStop: return now([page] { page([](tk::WebViewController& c) { return c.stopLoading(); }); });
    case channel::kReload: return now([this] { reload(); });
    case channel::kExecute:
    case channel::kEvaluate: return scriptOp(channel == channel::kEvaluate, body);
    case channel::kGetCookie: return getCookieOp(body);
    case channel::kSetCookie: return setCookieOp(body);
    default: return {};
  }
}

void BrowserImpl::navigate(std::int64_t seq, const TaggedValue& body) {
  // The number has to grow: after 5, a late 4 or a second 5 changes nothing.
  if (seq <= lastNavigateSeq_) return;
  lastNavigateSeq_ = seq;
  // From here on applyModelContent() returns early, so the model's url and text no longer start
  // loads, even if this body turns out to hold nothing to load.
  hostNavigates_ = true;
  const std::optional<std::string> url = textField(body, "url");
  const std::optional<std::string> text = textField(body, "text");
  if (url && !url->empty()) {
    const auto parsed = parseAddress(*url);
    // An address without a scheme ends here. The seq is used up, but the earlier request stays in
    // force.
    if (!parsed || parsed->scheme.empty()) return;
    requestedUrl_ = *url;
    requestedText_.reset();
    // Url and text exclude each other, so the text is cleared and a text load still waiting for
    // its address is called off; it would otherwise load over this page.
    inlineDocuments().cancel();
    tk::WebRequest request{*url};
    request.headers = parseHeaders(field(body, "headers"));
    // An empty postData still makes a POST; only a missing or non-text one leaves the request's
    // default method.
    if (const auto postData = textField(body, "postData")) {
      request.method = "POST";
      request.body = *postData;
    }
    load(std::move(request));
  } else if (text) {
    // Reached only without a non-empty url. An empty text counts as a request too.
    requestedText_ = *text;
    requestedUrl_.reset();
    loadText(*text);
  }
}

// Without an integer reqId no reply could be matched to its request, so the op is refused
// outright. With one, the host gets an answer from drop, from the missing-script reply or from
// runScript().
BrowserImpl::QueuedOp BrowserImpl::scriptOp(bool returnsResult, const TaggedValue& body) {
  const std::int64_t id = modelId();
  const std::int64_t channel = returnsResult ? channel::kEvaluate : channel::kExecute;
  const TaggedValue* reqId = field(body, "reqId");
  if (reqId == nullptr || !reqId->isInt()) {
    logBadBody(id, channel, "no integer reqId");
    return {};
  }
  const std::int64_t req = reqId->asInt();
  const std::optional<std::string> script = textField(body, "script");
  QueuedOp op;
  op.drop = [id, req] { sendScriptReply(id, req, kDisposed); };
  if (!script) {
    // The error is queued like a good request, so its reply keeps its place behind those of
    // earlier ops.
    op.run = [id, req, channel] {
      logBadBody(id, channel, "script is missing or not a text", true);
      sendScriptReply(id, req, "script is missing or not a text");
      return tk::Future<void>::ready();
    };
    return op;
  }
  // usable() is asked when the op runs, since the controller may change while it waits.
  // runScript() takes its arguments by value because runNextOp() destroys this op while the script
  // may still be running.
  op.run = [this, id, req, script = *script, returnsResult] {
    return runScript(usable() ? controller_.get() : nullptr, id, req, script, returnsResult);
  };
  return op;
}

// Follows scriptOp(): refused without an integer reqId, otherwise answered in its turn or on drop,
// where a reply without text stands for no cookie.
BrowserImpl::QueuedOp BrowserImpl::getCookieOp(const TaggedValue& body) {
  const std::int64_t id = modelId();
  const TaggedValue* reqId = field(body, "reqId");
  if (reqId == nullptr || !reqId->isInt()) {
    logBadBody(id, channel::kGetCookie, "no integer reqId");
    return {};
  }
  const std::int64_t req = reqId->asInt();
  const auto name = textField(body, "name");
  const auto url = textField(body, "url");
  QueuedOp op;
  op.drop = [id, req] { sendCookieReply(id, req, std::nullopt); };
  if (!name || !url) {
    // The name is tested first, so the log names it when both fields are missing.
    op.run = [id, req, which = std::string(name ? "url" : "name")] {
      logBadBody(id, channel::kGetCookie, which + " is missing or not a text", true);
      sendCookieReply(id, req, std::nullopt);
      return tk::Future<void>::ready();
    };
    return op;
  }
  op.run = [this, id, req, name = *name, url = *url] {
    return getCookie(usable() ? controller_.get() : nullptr, id, req, name, url);
  };
  return op;
}

// Reads all the fields before deciding. The first problem found is kept in bad, and the op then
// logs it and answers "false" without calling the page.
BrowserImpl::QueuedOp BrowserImpl::setCookieOp(const TaggedValue& body) {
  const std::int64_t id = modelId();
  const TaggedValue* reqId = field(body, "reqId");
  if (reqId == nullptr || !reqId->isInt()) {
    logBadBody(id, channel::kSetCookie, "no integer reqId");
    return {};
  }
  const std::int64_t req = reqId->asInt();
  QueuedOp op;
  op.drop = [id, req] { sendCookieReply(id, req, "false"); };
  std::optional<std::string> bad;
  tk::WebCookie cookie;
  // These four texts are required, though they may be empty. The expiry and the two flags below
  // may be missing or null and then keep the cookie's defaults.
  for (const auto& [key, target] : {std::pair{"name", &cookie.name}, std::pair{"value", &cookie.value},
                                    std::pair{"domain", &cookie.domain}, std::pair{"path", &cookie.path}}) {
    const auto text = textField(body, key);
    if (!text) {
      // value_or() keeps an earlier problem: with name and path both missing, the log speaks of
      // name.
      bad = bad.value_or(std::string(key) + " is missing or not a text");
      continue;
    }
    *target = *text;
  }
  if (const TaggedValue* expires = field(body, "expires"); expires != nullptr && !expires->isNull()) {
    if (!isNumber(*expires)) {
      bad = bad.value_or("expires is not a number");
    } else {
      cookie.expires = expires->isInt() ? static_cast<double>(expires->asInt()) : expires->asDouble();
    }
  }
  for (const auto& [key, target] : {std::pair{"secure", &cookie.secure}, std::pair{"httpOnly", &cookie.httpOnly}}) {
    const TaggedValue* flag = field(body, key);
    if (flag == nullptr || flag->isNull()) continue;
    if (!flag->isBool()) {
      bad = bad.value_or(std::string(key) + " is not a bool");
      continue;
    }
    *target = flag->asBool();
  }
  if (bad) {
    op.run = [id, req, why = *bad] {
      logBadBody(id, channel::kSetCookie, why, true);
      sendCookieReply(id, req, "false");
      return tk::Future<void>::ready();
    };
    return op;
  }
  op.run = [this, id, req, cookie] { return setCookie(usable() ? controller_.get() : nullptr, id, req, cookie); };
  return op;
}

}  // namespace kestrel
