import dev.vintra.swt.GLNative;
import dev.vintra.swt.GlPaint;
import java.util.List;

/**
 * The GL surfaces' commands. Handles are the raw values GLNative gives,
 * so that tests can pass 0, negative and destroyed ones as a host might.
 */
public final class GlCommands implements HarnessCommands {
  @Override
  public String run(String[] w, List<Long> contexts) {
    switch (w[0]) {
      case "glpaint":
        System.load(w[1]);
        return "ok";
      case "glcreate": {
        // glcreate WIDTH HEIGHT SHARE SETTINGS (comma-separated, "-" for none, "null" for a null array)
        int[] settings = null;
        if (!w[4].equals("null")) {
          settings = w[4].equals("-") ? new int[0] : parseInts(w[4]);
        }
        return Long.toString(GLNative.Create(settings, Long.parseLong(w[3]), Integer.parseInt(w[1]),
            Integer.parseInt(w[2])));
      }
      case "glsize":
        return Boolean.toString(GLNative.SetSize(Long.parseLong(w[1]), Integer.parseInt(w[2]),
            Integer.parseInt(w[3])));
      case "glcurrent":
        GLNative.MakeCurrent(Long.parseLong(w[1]));
        return "ok";
      case "glis":
        return Boolean.toString(GLNative.IsCurrent(Long.parseLong(w[1])));
      case "glswap": {
        // glswap HANDLE WIDTH HEIGHT LENGTH|null: the answer, then the array's values in hex.
        int[] pixels = w[4].equals("null") ? null : new int[Integer.parseInt(w[4])];
        boolean read = GLNative.Swap(Long.parseLong(w[1]), pixels, Integer.parseInt(w[2]), Integer.parseInt(w[3]));
        StringBuilder answer = new StringBuilder(Boolean.toString(read));
        if (pixels != null) {
          for (int p : pixels) answer.append(' ').append(Integer.toHexString(p));
        }
        return answer.toString();
      }
      case "gldestroy":
        GLNative.Destroy(Long.parseLong(w[1]));
        return "ok";
      case "glfill":
        GlPaint.fill((int) Long.parseLong(w[1], 16));
        return "ok";
      case "glpixel":
        GlPaint.paintPixel(Integer.parseInt(w[1]), Integer.parseInt(w[2]), (int) Long.parseLong(w[3], 16));
        return "ok";
      case "gltexture":
        return Integer.toString(GlPaint.makeTexture());
      case "glistexture":
        return Boolean.toString(GlPaint.isTexture(Integer.parseInt(w[1])));
      case "glhascurrent":
        return Boolean.toString(GlPaint.hasCurrent());
      default:
        return null;
    }
  }

  private static int[] parseInts(String list) {
    String[] parts = list.split(",");
    int[] values = new int[parts.length];
    for (int i = 0; i < parts.length; ++i) values[i] = Integer.parseInt(parts[i]);
    return values;
  }
}
