package dev.vintra.swt;

/** Offscreen GL surfaces behind GLCanvas, as the host declares them. */
public final class GLNative {
  static {
    System.loadLibrary("quillon_bridge");
  }

  private GLNative() {}

  public static native long Create(int[] glData, long share, int width, int height);
  public static native void Destroy(long handle);
  public static native boolean SetSize(long handle, int width, int height);
  public static native void MakeCurrent(long handle);
  public static native boolean IsCurrent(long handle);
  public static native boolean Swap(long handle, int[] pixels, int width, int height);
}
