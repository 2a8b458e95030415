import dev.vintra.swt.QuillonNative;
import java.util.List;

/** The embedded contexts' commands: a renderer inside a host view, or headless. */
public final class EmbeddedCommands implements HarnessCommands {
  @Override
  public String run(String[] w, List<Long> contexts) {
    switch (w[0]) {
      case "embed": {
        // embed PORT PARENT|none NAME THEME: inside the view of context PARENT, or headless.
        long parent = w[2].equals("none") ? 0 : QuillonNative.GetView(BridgeHarness.context(w[2]));
        long handle = QuillonNative.Initialize(Integer.parseInt(w[1]), parent, contexts.size() + 1,
            BridgeHarness.text(w[3]), BridgeHarness.text(w[4]), 0xFF225588, 0xFF336699, 0, 0, false, false);
        contexts.add(handle);
        return (contexts.size() - 1) + " " + handle;
      }
      case "place":
        // place CONTEXT X Y W H VX VY VW VH
        QuillonNative.SetBounds(BridgeHarness.context(w[1]), Integer.parseInt(w[2]), Integer.parseInt(w[3]),
            Integer.parseInt(w[4]), Integer.parseInt(w[5]), Integer.parseInt(w[6]), Integer.parseInt(w[7]),
            Integer.parseInt(w[8]), Integer.parseInt(w[9]));
        return "ok";
      default:
        return null;
    }
  }
}
