import dev.vintra.swt.QuillonNative;
import dev.vintra.swt.QuillonTestHooks;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * The host's side of the bridge tests: one command a line on standard input,
 * run on this (the UI) thread, each answered with one line starting "= ".
 * Texts arrive as UTF-8 with \\uXXXX escapes, so that any UTF-16 string,
 * surrogates included, reaches the bridge as the host would pass it.
 */
public final class BridgeHarness {
  private static final PrintStream out =
      new PrintStream(new java.io.FileOutputStream(java.io.FileDescriptor.out), true, StandardCharsets.UTF_8);
  private static final List<Long> contexts = new ArrayList<>();
  private static Thread waker;
  // The groups' own commands, tried in turn for a command the harness lacks.
  private static final String[] GROUPS = {"GlCommands", "EmbeddedCommands", "ViewsCommands", "PlacementCommands"};
  private static final List<HarnessCommands> groups = new ArrayList<>();

  public static void main(String[] args) throws Exception {
    for (String name : GROUPS) {
      groups.add((HarnessCommands) Class.forName(name).getDeclaredConstructor().newInstance());
    }
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
    for (String line; (line = in.readLine()) != null;) {
      String[] words = line.split(" ", -1);
      String answer = run(words, line);
      out.println("= " + answer);
      if (words[0].equals("quit")) return;
    }
  }

  static long context(String index) {
    return contexts.get(Integer.parseInt(index));
  }

  static String text(String escaped) {
    if (escaped.equals("<null>")) return null;
    StringBuilder b = new StringBuilder();
    for (int i = 0; i < escaped.length(); ++i) {
      char c = escaped.charAt(i);
      if (c == '\\' && i + 5 < escaped.length() && escaped.charAt(i + 1) == 'u') {
        b.append((char) Integer.parseInt(escaped.substring(i + 2, i + 6), 16));
        i += 5;
      } else {
        b.append(c);
      }
    }
    return b.toString();
  }

  private static String run(String[] w, String line) throws Exception {
    switch (w[0]) {
      case "bundle":
        QuillonNative.SetBundleDir(text(w[1]));
        return "ok";
      case "init": {
        // init PORT NAME WIDTH HEIGHT CSD THEME [PARENT]
        long parent = w.length > 7 ? context(w[7]) : 0;
        long handle = QuillonNative.Initialize(Integer.parseInt(w[1]), parent, contexts.size() + 1, text(w[2]),
            text(w[6]), 0xFF336699, 0xFF336699, Integer.parseInt(w[3]), Integer.parseInt(w[4]),
            w[5].equals("1"), false);
        contexts.add(handle);
        return (contexts.size() - 1) + " " + handle;
      }
      case "pump":
        return Integer.toString(QuillonNative.Pump(context(w[1])));
      case "pumpfor": {
        // Pumps for a while as a host's loop does; answers the non-zero results.
        long end = System.nanoTime() + Long.parseLong(w[2]) * 1_000_000L;
        StringBuilder results = new StringBuilder("results");
        while (System.nanoTime() < end) {
          int r = QuillonNative.Pump(context(w[1]));
          if (r != 0) results.append(' ').append(r);
          QuillonNative.WaitEvents(context(w[1]), 10);
        }
        return results.toString();
      }
      case "waitfor": {
        // Waits for a while without pumping: SDL reads the X events, nobody dispatches them.
        long end = System.nanoTime() + Long.parseLong(w[2]) * 1_000_000L;
        while (System.nanoTime() < end) QuillonNative.WaitEvents(context(w[1]), 10);
        return "ok";
      }
      case "wait": {
        long start = System.nanoTime();
        QuillonNative.WaitEvents(context(w[1]), Integer.parseInt(w[2]));
        return "waited " + (System.nanoTime() - start) / 1_000_000L;
      }
      case "wakelater": {
        // Another thread wakes the UI thread once it is waiting.
        long delay = Long.parseLong(w[1]);
        waker = new Thread(() -> {
          try {
            Thread.sleep(delay);
          } catch (InterruptedException e) {
            return;
          }
          QuillonNative.Wake(0);
        });
        waker.start();
        return "armed";
      }
      case "joinwaker":
        waker.join();
        return "joined";
      case "messages":
        return Integer.toString(QuillonNative.PumpMessages(Integer.parseInt(w[1])));
      case "view":
        return Long.toString(QuillonNative.GetView(context(w[1])));
      case "origin":
        return Long.toHexString(QuillonNative.GetOrigin(context(w[1])));
      case "bounds":
        QuillonNative.SetBounds(context(w[1]), Integer.parseInt(w[2]), Integer.parseInt(w[3]),
            Integer.parseInt(w[4]), Integer.parseInt(w[5]), 0, 0, 0, 0);
        return "ok";
      case "title":
        QuillonNative.SetTitle(context(w[1]), text(w[2]));
        return "ok";
      case "active":
        return Boolean.toString(QuillonNative.IsActive(context(w[1])));
      case "dispose":
        QuillonNative.Dispose(context(w[1]));
        return "ok";
      case "call":
        // call CONTEXT METHOD [FLAG]: the window channel, as the renderer calls it.
        return QuillonTestHooks.WindowCall(context(w[1]), w[2], w.length > 3 && w[3].equals("true"));
      case "userevent":
        // userevent CONTEXT|none CODE
        QuillonTestHooks.PushUserEvent(w[1].equals("none") ? 0 : context(w[1]), Integer.parseInt(w[2]));
        return "ok";
      case "watch":
        QuillonTestHooks.Watch(context(w[1]));
        return "ok";
      case "seen":
        return QuillonTestHooks.Seen();
      case "neutral":
        return neutral(Long.parseLong(w[1]));
      case "quit":
        return "bye";
      default:
        for (HarnessCommands group : groups) {
          String answer = group.run(w, contexts);
          if (answer != null) return answer;
        }
        return "unknown " + line;
    }
  }

  // Every export on a handle that names no context.
  private static String neutral(long h) {
    QuillonNative.SetBounds(h, 1, 2, 3, 4, 5, 6, 7, 8);
    QuillonNative.SetVisible(h, true);
    QuillonNative.SetTitle(h, "t");
    QuillonNative.SetTitle(h, null);
    QuillonNative.SetState(h, 1);
    QuillonNative.SetOwner(h, h);
    QuillonNative.WaitEvents(h, 0);
    QuillonNative.Wake(h);
    QuillonNative.Dispose(h);
    String[] documents = QuillonNative.TakeOpenedDocuments();
    return "view=" + QuillonNative.GetView(h) + " pump=" + QuillonNative.Pump(h) + " active="
        + QuillonNative.IsActive(h) + " origin=" + Long.toHexString(QuillonNative.GetOrigin(h)) + " workArea="
        + QuillonNative.GetWorkAreaTop(h, 0, 0, 10, 10) + " cursor="
        + Long.toHexString(QuillonNative.GetCursorLocation()) + " setCursor="
        + QuillonNative.SetCursorLocation(1, 1) + " documents=" + (documents == null ? "null" : "array")
        + " messages=" + QuillonNative.PumpMessages(5);
  }
}
