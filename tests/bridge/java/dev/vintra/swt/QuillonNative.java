package dev.vintra.swt;

/** The bridge's contexts, event loop and bundle location, as the host declares them. */
public final class QuillonNative {
  static {
    System.loadLibrary("quillon_bridge");
  }

  private QuillonNative() {}

  public static native long Initialize(int port, long parent, long widgetId, String widgetName, String theme,
      int backgroundColor, int parentBackgroundColor, int width, int height, boolean csdEnabled,
      boolean gpuRenderer);
  public static native void Dispose(long context);
  public static native long GetView(long context);
  public static native void SetBounds(long context, int x, int y, int width, int height, int vx, int vy, int vwidth,
      int vheight);
  public static native void SetVisible(long context, boolean visible);
  public static native void SetTitle(long context, String title);
  public static native void SetState(long context, int state);
  public static native void SetOwner(long context, long owner);
  public static native boolean IsActive(long context);
  public static native long GetOrigin(long context);
  public static native int GetWorkAreaTop(long context, int x, int y, int width, int height);
  public static native long GetCursorLocation();
  public static native boolean SetCursorLocation(int x, int y);
  public static native String[] TakeOpenedDocuments();
  public static native void SetBundleDir(String dir);
  public static native int Pump(long context);
  public static native int PumpMessages(int maxMessages);
  public static native void WaitEvents(long context, int millis);
  public static native void Wake(long context);
}
