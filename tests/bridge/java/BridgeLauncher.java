import dev.vintra.swt.QuillonNative;

/**
 * scripts/run --bridge: the host's side in its smallest form. Opens the
 * "Display" window context against a host's port (the sample host's) and
 * pumps on this, the UI thread, until the window asks to close or is gone.
 * Given the sample host's second port too, it also opens the sample's
 * floating Shell as a window of its own (a view of the Display's engine,
 * owned by the Display window; it prints where it stands after each move)
 * and embeds a Composite with an engine of its own at the Display window's
 * bottom right.
 */
public final class BridgeLauncher {
  private static final int WIDTH = 1280;
  private static final int HEIGHT = 800;
  private static final int BACKGROUND = 0xFFF3F3F3;
  // The sample host's floating Shell and embedded Composite.
  private static final long NOTES_SHELL = 40;
  private static final long EMBEDDED_COMPOSITE = 950;
  private static final int EMBEDDED_WIDTH = 320;
  private static final int EMBEDDED_HEIGHT = 200;
  private static final long NO_ORIGIN = Long.MIN_VALUE;

  public static void main(String[] args) {
    if (args.length != 1 && args.length != 2) {
      System.err.println("usage: BridgeLauncher PORT [EMBEDDED_PORT]");
      System.exit(2);
    }
    int port = Integer.parseInt(args[0]);
    long display = QuillonNative.Initialize(port, 0, 1, "Display", "light", BACKGROUND, BACKGROUND, WIDTH, HEIGHT,
        true, false);
    if (display == 0) {
      System.err.println("BridgeLauncher: no window context");
      System.exit(1);
    }
    long notes = 0;
    long embedded = 0;
    if (args.length == 2) {
      notes = QuillonNative.Initialize(port, display, NOTES_SHELL, "Shell", "light", BACKGROUND, BACKGROUND, 340,
          160, true, false);
      embedded = QuillonNative.Initialize(Integer.parseInt(args[1]), QuillonNative.GetView(display),
          EMBEDDED_COMPOSITE, "Composite", "light", BACKGROUND, BACKGROUND, 0, 0, false, false);
      QuillonNative.SetBounds(embedded, WIDTH - EMBEDDED_WIDTH - 16, HEIGHT - EMBEDDED_HEIGHT - 40, EMBEDDED_WIDTH,
          EMBEDDED_HEIGHT, 0, 0, EMBEDDED_WIDTH, EMBEDDED_HEIGHT);
    }
    long origin = NO_ORIGIN;
    while (QuillonNative.Pump(display) == 0) {
      if (notes != 0) {
        int result = QuillonNative.Pump(notes);
        if (result != 0) {
          // Closed by its own button or the window manager: the host disposes it.
          QuillonNative.Dispose(notes);
          notes = 0;
          continue;
        }
        long now = QuillonNative.GetOrigin(notes);
        if (now != origin && now != NO_ORIGIN) {
          origin = now;
          System.out.println("[launcher] Shell " + NOTES_SHELL + " at " + (int) (now >> 32) + ", " + (int) now);
        }
      }
      QuillonNative.WaitEvents(display, 100);
    }
    if (embedded != 0) QuillonNative.Dispose(embedded);
    if (notes != 0) QuillonNative.Dispose(notes);
    QuillonNative.Dispose(display);
  }
}
