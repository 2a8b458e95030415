// The test and diagnostics channels through which an external test harness
// questions the renderer and drives it: state queries over the model
// registry and the live widgets, frame syncs and frame costs, synthetic
// pointer input and drags, and the statistics and start-up trace.
//
// Every request and reply is a tagged-value map on a channel-wide endpoint;
// each request carries one correlation key ending in "Id" that its reply
// repeats. Times in keys ending in "Micros" are on the comm clock.
//
//   test_harness::registerTestQueryChannel();   // once, right after the port
//   test_harness::describeState(model);         // {"swt", "id", "1154": ...}
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/model_base.h"

namespace kestrel::test_harness {

// Channels of the test facilities (shared number table).
inline constexpr std::int64_t kDrag = channel::kTesselTestDrag;
inline constexpr std::int64_t kDragDone = channel::kTesselTestDragDone;
inline constexpr std::int64_t kFrameCost = channel::kTesselTestFrameCost;
inline constexpr std::int64_t kFrameCostResponse = channel::kTesselTestFrameCostResponse;
inline constexpr std::int64_t kFrameStats = channel::kTesselTestFrameStats;
inline constexpr std::int64_t kFrameStatsResponse = channel::kTesselTestFrameStatsResponse;
inline constexpr std::int64_t kFrameSync = channel::kTesselTestFrameSync;
inline constexpr std::int64_t kFrameSynced = channel::kTesselTestFrameSynced;
inline constexpr std::int64_t kQuery = channel::kTesselTestQuery;
inline constexpr std::int64_t kQueryResponse = channel::kTesselTestQueryResponse;
inline constexpr std::int64_t kStyledTextPerf = channel::kTesselTestStyledTextPerf;
inline constexpr std::int64_t kStyledTextPerfResponse = channel::kTesselTestStyledTextPerfResponse;
inline constexpr std::int64_t kWireStats = channel::kTesselTestWireStats;
inline constexpr std::int64_t kWireStatsResponse = channel::kTesselTestWireStatsResponse;
inline constexpr std::int64_t kRunUiResponse = channel::kSwtTesselTestRunUiResponse;
inline constexpr std::int64_t kBootTrace = channel::kTesselTestBootTrace;
inline constexpr std::int64_t kBootTraceResponse = channel::kTesselTestBootTraceResponse;

// Registers the handlers of every test channel; they stay for the engine's life.
void registerTestQueryChannel();

// Sends a reply; when the map cannot be sent (a value that cannot be
// encoded), sends its entries whose keys end in "Id" and "error" instead.
void reply(std::int64_t channel, const TaggedMap& map);

// Whether a nested widget model is described by "swt" and "id" alone.
using ByReference = std::function<bool(const VWidget& model)>;

// The description of a model: widget models start with "swt" and "id",
// then every non-null field by decimal wire tag in plain form (byte lists
// as base64, nested models described in turn; a widget met again, or one
// the test names, only by "swt" and "id"). Anything but a model is {}.
TaggedMap describeState(const std::shared_ptr<const WireReadable>& model, const ByReference& byReference = {});
TaggedMap describeState(const TaggedValue& value);

// A family's own facts of its live widget with the id, none for an id it
// does not know; the render facts put the first answer under "facts".
using FamilyFacts = std::function<std::optional<TaggedMap>(std::int64_t id)>;
void addRenderFacts(FamilyFacts facts);

// The StyledText counters as the perf and wire-stats answers report them;
// taking one resets the counters. Until the family sets it the answers
// carry an empty map.
using PerfSnapshot = std::function<TaggedMap()>;
void setStyledTextPerf(PerfSnapshot snapshot);

// Runs the callback right after the next drawn frame, scheduling one.
void scheduleFrameSync(std::function<void()> callback);
// Comm-clock time of the latest drawn frame (-1 before any); installs the frame watch.
std::int64_t lastFrameAtMicros();
// Installs the frame watch (once).
void watchFrames();
// Frames drawn since the frame watch was installed.
std::int64_t frameCounter();
// While set, every drawn frame appends its comm-clock time to the list.
void recordFrameTimes(std::shared_ptr<std::vector<std::int64_t>> list);

// A number of a request map as an integer; throws ArgumentError when the
// key is missing or not a number.
std::int64_t requestInt(const TaggedValue& request, std::string_view key);
// A text of a request map; throws ArgumentError when missing or not a text.
std::string requestText(const TaggedValue& request, std::string_view key);

}  // namespace kestrel::test_harness
