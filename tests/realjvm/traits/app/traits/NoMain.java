package traits;

/** A class that a manifest may name, without a main method. */
public class NoMain {
    public static void notMain(String[] args) {
    }
}
