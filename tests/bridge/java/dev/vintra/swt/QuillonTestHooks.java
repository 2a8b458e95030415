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
}
