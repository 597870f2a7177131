/*
 * A small application for the tests of folders and arguments outside the
 * code page: each call of main prints one line, its arguments' code points
 * (hexadecimal, each argument in brackets), so that the streams' encodings
 * do not matter. A call whose first argument is "wait" prints first the
 * code points of the system property app.home (when it is set), and after
 * its line waits (at most a minute) for a file named release in the
 * current folder, while forwarded calls run. One class, no nested ones.
 */
import java.io.File;

public class CodePoints {

    /** The code points of text: "[5a 6f eb]". */
    static String codePoints(String text) {
        StringBuilder line = new StringBuilder("[");
        for (int i = 0; i < text.length(); ) {
            int codePoint = text.codePointAt(i);
            if (i > 0) {
                line.append(' ');
            }
            line.append(Integer.toHexString(codePoint));
            i += Character.charCount(codePoint);
        }
        return line.append(']').toString();
    }

    public static void main(String[] args) throws InterruptedException {
        boolean wait = args.length > 0 && args[0].equals("wait");
        StringBuilder line = new StringBuilder();
        String home = System.getProperty("app.home");
        if (wait && home != null) {
            line.append("home ").append(codePoints(home)).append('\n');
        }
        line.append("args");
        for (int i = 0; i < args.length; i++) {
            line.append(' ').append(codePoints(args[i]));
        }
        synchronized (System.out) {
            System.out.println(line);
            System.out.flush();
        }
        for (int i = 0; wait && i < 600 && !new File("release").exists(); i++) {
            Thread.sleep(100);
        }
    }
}
