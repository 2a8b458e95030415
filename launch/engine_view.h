// What the launcher programs share: the headless view an engine draws into
// when no window is wanted or no display is there, and the run of one
// launched engine until SIGINT or SIGTERM. A window belongs to the
// process's main thread, the platform thread (launch/launch_window.h); a
// headless engine needs no platform thread.
#pragma once

#include <functional>
#include <string>

namespace tk {
class HeadlessView;
}  // namespace tk

namespace kestrel::launch {

// Whether a window is to open: not asked to run headless, and a display is there.
bool windowWanted(bool headless);

// Engine thread: makes the engine's headless view and keeps it for the
// engine's life.
tk::HeadlessView& openHeadlessView();

// Engine thread: the headless view's pixels as a PNG file; false when the
// file could not be written.
bool writeViewPng(tk::HeadlessView& view, const std::string& path);

// The whole of a launcher program: one engine with the entry arguments of
// argv (--headless taken out), `beforeMain` and then the renderer's main on
// the engine's thread, in a window titled `title` on the main thread or in
// a headless view, until SIGINT or SIGTERM.
int runLaunched(int argc, char** argv, const std::string& title, const std::function<void()>& beforeMain = {});

}  // namespace kestrel::launch
