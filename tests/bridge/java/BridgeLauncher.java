import dev.vintra.swt.QuillonNative;

/**
 * scripts/run --bridge: the host's side in its smallest form. Opens the
 * "Display" window context against a host's port (the sample host's) and
 * pumps on this, the UI thread, until the window asks to close or is gone.
 */
public final class BridgeLauncher {
  private static final int WIDTH = 1280;
  private static final int HEIGHT = 800;
  private static final int BACKGROUND = 0xFFF3F3F3;

  public static void main(String[] args) {
    if (args.length != 1) {
      System.err.println("usage: BridgeLauncher PORT");
      System.exit(2);
    }
    long context = QuillonNative.Initialize(Integer.parseInt(args[0]), 0, 1, "Display", "light", BACKGROUND,
        BACKGROUND, WIDTH, HEIGHT, true, false);
    if (context == 0) {
      System.err.println("BridgeLauncher: no window context");
      System.exit(1);
    }
    while (QuillonNative.Pump(context) == 0) QuillonNative.WaitEvents(context, 100);
    QuillonNative.Dispose(context);
  }
}
