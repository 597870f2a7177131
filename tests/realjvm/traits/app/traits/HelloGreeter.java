package traits;

/** The application's own provider, listed in META-INF/services. */
public class HelloGreeter implements Greeter {
    public String greet() {
        return "hello";
    }
}
