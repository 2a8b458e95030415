import dev.vintra.swt.QuillonNative;
import dev.vintra.swt.QuillonTestHooks;
import java.util.ArrayList;
import java.util.List;

/** The shared engine's views and the opened documents. */
public final class ViewsCommands implements HarnessCommands {
  @Override
  public String run(String[] w, List<Long> contexts) {
    switch (w[0]) {
      case "viewscall":
        return QuillonTestHooks.ViewsCall(BridgeHarness.context(w[1]));
      case "sharedview":
        return Long.toString(QuillonTestHooks.SharedViewId(BridgeHarness.context(w[1])));
      case "firstframe": {
        // Pumps until the context has presented a frame: "frame", or "none" after 20 s.
        long context = BridgeHarness.context(w[1]);
        long start = System.nanoTime();
        long end = start + 20_000_000_000L;
        while (QuillonTestHooks.FramesPresented(context) == 0 && System.nanoTime() < end) {
          QuillonNative.Pump(context);
          QuillonNative.WaitEvents(context, 1);
        }
        return QuillonTestHooks.FramesPresented(context) == 0 ? "none" : "frame";
      }
      case "watchviews":
        QuillonTestHooks.WatchViews();
        return "ok";
      case "viewsseen":
        return QuillonTestHooks.ViewsSeen();
      case "deliver": {
        // deliver PATH...: escaped texts, as the harness reads them
        List<String> paths = new ArrayList<>();
        for (int i = 1; i < w.length; ++i) paths.add(BridgeHarness.text(w[i]));
        QuillonTestHooks.DeliverDocuments(paths.toArray(new String[0]));
        return "ok";
      }
      case "take": {
        String[] taken = QuillonNative.TakeOpenedDocuments();
        return taken == null ? "null" : String.join("|", taken);
      }
      default:
        return null;
    }
  }
}
