#include "kestrel/src/chrome/csd_state.h"

#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

struct PrimaryCsdWindow {
  CsdWindow window;
};

struct MainShellOfWindow {
  tk::ValueNotifier<std::optional<int64_t>> id{std::nullopt};
};

}  // namespace

const std::string VintraWindow::kDefaultChannel = "dev.vintra.swt/window";

CsdWindow::CsdWindow(std::optional<std::string> channel, std::optional<int64_t> widgetId)
    : channel_(std::move(channel)), widgetId_(widgetId) {}

CsdWindow::~CsdWindow() = default;

CsdWindow& CsdWindow::primary() { return tk::EngineContext::current().get<PrimaryCsdWindow>().window; }

CsdWindow& CsdWindow::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<CsdWindowScope>();
  return scope != nullptr && scope->window() ? *scope->window() : primary();
}

void CsdWindow::attach() { attached_ = true; }
void CsdWindow::detach() { attached_ = false; }
void CsdWindow::dispose() { detach(); }

tk::ValueNotifier<std::u16string>& csdWindowTitle() { return CsdWindow::primary().title; }

tk::ValueNotifier<std::optional<int64_t>>& csdMainShellId() {
  return tk::EngineContext::current().get<MainShellOfWindow>().id;
}

void csdSetMaximized(bool, CsdWindow&) {}
void csdToggleMaximize(CsdWindow&) {}
void csdSetFullScreen(bool, CsdWindow&) {}
void csdMinimize(CsdWindow&) {}
void csdClose(CsdWindow&) {}
void csdListenFullScreenState(int64_t, CsdWindow&) {}
void csdApplyFullScreenState(bool, CsdWindow&) {}
void csdReportWindowFullScreen(bool, CsdWindow&) {}

void VintraWindow::beginMove(const Channel&) {}
void VintraWindow::beginResize(const std::string&, const Channel&) {}
void VintraWindow::minimize(const Channel&) {}
void VintraWindow::maximize(const Channel&) {}
void VintraWindow::restore(const Channel&) {}
void VintraWindow::close(const Channel&) {}
void VintraWindow::setDecorated(bool, const Channel&) {}
void VintraWindow::installWindowStateListeners(StateListeners, const Channel&) {}
void VintraWindow::removeWindowStateListeners(const Channel&) {}

}  // namespace kestrel
