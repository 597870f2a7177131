package traits;

/** A service that the application and its Class-Path JAR provide. */
public interface Greeter {
    String greet();
}
