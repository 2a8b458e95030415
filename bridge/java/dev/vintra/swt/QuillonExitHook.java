package dev.vintra.swt;

/**
 * The bridge's shutdown hook, defined and registered by the bridge itself
 * when it loads: a JVM that ends with windows still open stops their
 * renderer engines first, before the process's exit handlers destroy what
 * the engines' threads use.
 */
final class QuillonExitHook extends Thread {
  QuillonExitHook() {
    super("quillon-exit");
  }

  @Override
  public void run() {
    stopEngines();
  }

  private static native void stopEngines();
}
