import dev.vintra.swt.QuillonNative;
import dev.vintra.swt.QuillonTestHooks;
import java.util.List;

/** The window's state, visibility and owner as the host sets them, and "fullScreen" as the renderer hears it. */
public final class PlacementCommands implements HarnessCommands {
  @Override
  public String run(String[] w, List<Long> contexts) {
    switch (w[0]) {
      case "state":
        // state CONTEXT STATE
        QuillonNative.SetState(BridgeHarness.context(w[1]), Integer.parseInt(w[2]));
        return "ok";
      case "visible":
        // visible CONTEXT true|false
        QuillonNative.SetVisible(BridgeHarness.context(w[1]), w[2].equals("true"));
        return "ok";
      case "owner":
        // owner CONTEXT OWNER|none
        QuillonNative.SetOwner(BridgeHarness.context(w[1]), w[2].equals("none") ? 0 : BridgeHarness.context(w[2]));
        return "ok";
      case "watchfullscreen":
        QuillonTestHooks.WatchFullScreen(BridgeHarness.context(w[1]));
        return "ok";
      case "fullscreenseen":
        return "fullScreen=" + QuillonTestHooks.FullScreenSeen();
      default:
        return null;
    }
  }
}
