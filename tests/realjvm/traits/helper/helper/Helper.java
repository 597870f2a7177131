package helper;

/** A class of the JAR that the application's manifest names in Class-Path. */
public class Helper {
    public static String hello() {
        return "from the Class-Path JAR";
    }
}
