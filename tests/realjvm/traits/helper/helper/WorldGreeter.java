package helper;

/** A provider of the application's service in the Class-Path JAR. */
public class WorldGreeter implements traits.Greeter {
    public String greet() {
        return "world";
    }
}
