import java.util.List;

/**
 * Commands that one group of bridge tests adds to the harness. Each group's
 * class answers its own commands and null for any other.
 */
public interface HarnessCommands {
  String run(String[] words, List<Long> contexts) throws Exception;
}
