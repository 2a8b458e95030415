// What the launcher programs share: the view an engine draws into (an SDL
// window when a display is there and a window is wanted, else a headless
// view; windows are pumped from the engine's own thread, and a window
// serves the renderer's window channel) and the run loop
// of one engine until SIGINT or SIGTERM.
#pragma once

#include <functional>
#include <string>

namespace tk {
class HeadlessView;
class NativeWindow;
}  // namespace tk

namespace kestrel::launch {

// Engine thread: makes the engine's view and keeps it for the engine's life.
// Answers the headless view, or null when a window was opened.
tk::HeadlessView* openEngineView(bool headless, const std::string& title);

// Engine thread: the native side of the window's channel
// ("dev.vintra.swt/window"); null for a headless view.
tk::NativeWindow* engineNativeWindow();

// Engine thread: the headless view's pixels as a PNG file; false when the
// file could not be written.
bool writeViewPng(tk::HeadlessView& view, const std::string& path);

// The whole of a launcher program: one engine with the entry arguments of
// argv (--headless taken out), a window or headless view, `beforeMain` and
// then the renderer's main on the engine's thread, until SIGINT or SIGTERM.
int runLaunched(int argc, char** argv, const std::string& title, const std::function<void()>& beforeMain = {});

}  // namespace kestrel::launch
