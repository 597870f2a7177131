/*
 * Java side of jniprobe.exe: the class it defines into the system class
 * loader and calls through JNI. Results come back as ASCII text (code
 * points as U+XXXX) so that the streams' encodings do not matter.
 * Compiled without debugging information, so stack traces read
 * "(Unknown Source)". One class file, no nested classes: the probe
 * defines this class alone.
 */
public class Probe implements Runnable {

    /** A byte array's length, sum and first byte. */
    public static String describe(byte[] data) {
        int sum = 0;
        for (int i = 0; i < data.length; i++) {
            sum += data[i];
        }
        return "byte[" + data.length + "] sum " + sum + " first " + data[0];
    }

    /** Every kind of argument a Java method can take, printed back. */
    public static String mix(int i, long j, double d, float f, boolean z, char c,
                             short s, byte b, String o) {
        return "i=" + i + " j=" + j + " d=" + d + " f=" + f + " z=" + z
            + " c=" + codePoints(String.valueOf(c)) + " s=" + s + " b=" + b + " o=" + o;
    }

    /** The same as mix, for a method ID that no JNI lookup by name has seen. */
    public static String mixAgain(int i, long j, double d, float f, boolean z, char c,
                                  short s, byte b, String o) {
        return mix(i, j, d, f, z, c, s, b, o);
    }

    /** mixAgain as a reflected method, for FromReflectedMethod. */
    public static Object mixAgainMethod() throws NoSuchMethodException {
        return Probe.class.getMethod("mixAgain", new Class[] {
            Integer.TYPE, Long.TYPE, Double.TYPE, Float.TYPE, Boolean.TYPE,
            Character.TYPE, Short.TYPE, Byte.TYPE, String.class});
    }

    /** The text's code points, "U+XXXX" each, separated by spaces. */
    public static String codePoints(String text) {
        StringBuffer out = new StringBuffer();
        for (int i = 0; i < text.length(); ) {
            int point = text.codePointAt(i);
            String hex = Integer.toHexString(point).toUpperCase();
            out.append(out.length() == 0 ? "U+" : " U+");
            for (int pad = hex.length(); pad < 4; pad++) {
                out.append('0');
            }
            out.append(hex);
            i += Character.charCount(point);
        }
        return out.toString();
    }

    /** Stands in for an application's main: prints its arguments. */
    public static void main(String[] args) {
        String name = Thread.currentThread().getName();
        System.out.println("main on " + name + ": " + args.length + " arguments");
        for (int i = 0; i < args.length; i++) {
            System.out.println("  [" + i + "] \"" + codePoints(args[i]) + "\"");
        }
        System.err.println("main on " + name + ": to standard error");
    }

    public static void fail(String message) {
        throw new IllegalStateException(message);
    }

    /** Starts a non-daemon thread that outlives the caller for a while. */
    public static void startLate() {
        System.out.println("late thread: started");
        new Thread(new Probe(), "late").start();
    }

    public void run() {
        try {
            Thread.sleep(500);
        } catch (InterruptedException e) {
            return;
        }
        System.out.println("late thread: done");
    }

    public static void exit(int status) {
        System.out.println("exiting with " + status);
        System.exit(status);
    }

    public static String property(String name) {
        return System.getProperty(name);
    }
}
