// The view an engine started by a launcher draws into: an SDL window when a
// display is there and a window is wanted, else a headless view. Windows
// are pumped from the engine's own thread.
#pragma once

#include <string>

namespace tk {
class HeadlessView;
}

namespace kestrel::launch {

// Engine thread: makes the engine's view and keeps it for the engine's life.
// Answers the headless view, or null when a window was opened.
tk::HeadlessView* openEngineView(bool headless, const std::string& title);

// Engine thread: the headless view's pixels as a PNG file; false when the
// file could not be written.
bool writeViewPng(tk::HeadlessView& view, const std::string& path);

}  // namespace kestrel::launch
