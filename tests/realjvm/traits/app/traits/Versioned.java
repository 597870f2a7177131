package traits;

/** The base version of a multi-release class: runtimes before 9 get it. */
public class Versioned {
    public String which() {
        return "base";
    }
}
