package traits;

/** The version of Versioned that runtimes from 9 on load
    (META-INF/versions/9 of a Multi-Release JAR). */
public class Versioned {
    public String which() {
        return "versions/9 (" + java.util.List.of("Java 9 API").get(0) + ")";
    }
}
