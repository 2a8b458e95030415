package dev.vintra.swt;

/** The bridge's entries for its own tests; no host calls them. */
public final class QuillonTestHooks {
  static {
    System.loadLibrary("quillon_bridge");
  }

  private QuillonTestHooks() {}

  public static native String WindowCall(long context, String method, boolean flag);
  public static native void PushUserEvent(long context, int code);
  public static native void Watch(long context);
  public static native String Seen();
  public static native void WatchFullScreen(long context);
  public static native String FullScreenSeen();
  public static native String ViewsCall(long context);
  public static native long SharedViewId(long context);
  public static native long FramesPresented(long context);
  public static native void WatchViews();
  public static native String ViewsSeen();
  public static native void DeliverDocuments(String[] paths);
}
