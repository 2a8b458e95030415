package dev.vintra.swt;

/**
 * GL calls for the GL surfaces' tests, on the calling thread's current
 * context: Java has no GL binding. The harness loads the library by path.
 */
public final class GlPaint {
  private GlPaint() {}

  public static native void fill(int argb);
  public static native void paintPixel(int x, int y, int argb);
  public static native int makeTexture();
  public static native boolean isTexture(int name);
  public static native boolean hasCurrent();
}
