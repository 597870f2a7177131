/**
 * An instance main without parameters, in a class that is not public, as
 * Java 25's launch protocol runs it (compiled by the tests with Java 25's
 * javac, when that runtime is installed).
 */
class Hello {
    private final String greeting = "hello from an instance main";

    void main() {
        System.out.println(greeting + " of " + getClass().getName());
    }
}
