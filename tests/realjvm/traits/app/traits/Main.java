package traits;

import java.io.ByteArrayOutputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.lang.reflect.Field;
import java.net.URL;
import java.security.CodeSource;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.List;
import java.util.ServiceLoader;

/**
 * An application with the traits that tell a JAR run by java -jar from
 * one whose classes are defined up front: it prints what the runtime made
 * of each, one fact a line, so that two starts can be compared line by line.
 *
 * Usage (the first argument chooses what it does):
 *   report [args...]   print the facts and the arguments, write them to
 *                      report.txt in the current folder, and leave a
 *                      non-daemon thread that prints last
 *   throw              main throws (with a cause)
 *   handled            main throws, and a default handler of its own reports it
 *   exit N             System.exit(N)
 *   recurse N          a recursion N calls deep
 */
public class Main {
    public static void main(String[] args) throws Exception {
        String mode = args.length > 0 ? args[0] : "report";
        if (mode.equals("report")) {
            report(args);
        } else if (mode.equals("throw")) {
            throw new IllegalStateException("main gave up", new IOException("the cause"));
        } else if (mode.equals("handled")) {
            Thread.setDefaultUncaughtExceptionHandler(new Handler());
            throw new IllegalArgumentException("for the application's own handler");
        } else if (mode.equals("exit")) {
            System.out.println("exiting with " + args[1]);
            System.exit(Integer.parseInt(args[1]));
        } else if (mode.equals("recurse")) {
            int depth = Integer.parseInt(args[1]);
            System.out.println("reached depth " + down(depth, 0L));
        } else {
            System.err.println("unknown mode " + mode);
            System.exit(2);
        }
    }

    /** Calls itself depth times; returns how deep it went. */
    static long down(int depth, long sum) {
        if (depth == 0) {
            return sum;
        }
        return down(depth - 1, sum + 1);
    }

    static void report(String[] args) throws Exception {
        List<String> lines = new ArrayList<String>();
        lines.add("agent ran first: " + Agent.ran);
        lines.add("java.class.path: " + System.getProperty("java.class.path"));
        lines.add("code source: " + codeSource(Main.class));
        lines.add("implementation version: " + Main.class.getPackage().getImplementationVersion());
        lines.add("implementation title: " + Main.class.getPackage().getImplementationTitle());
        lines.add("main class version: " + classVersion("Main.class"));

        // A multi-release class: the runtime's version of it, and its class file.
        lines.add("versioned: " + new Versioned().which());
        lines.add("versioned class version: " + classVersion("Versioned.class"));

        // The Class-Path JAR beside the application.
        Class<?> helper = Class.forName("helper.Helper");
        lines.add("helper: " + helper.getMethod("hello").invoke(null));
        lines.add("helper code source: " + codeSource(helper));

        // Services of the application and of the Class-Path JAR.
        for (Greeter greeter : ServiceLoader.load(Greeter.class)) {
            lines.add("service: " + greeter.getClass().getName() + " says " + greeter.greet());
        }

        // A resource, read through its URL and through URLs rebuilt from it.
        URL data = Main.class.getResource("data.txt");
        lines.add("resource url: " + data);
        lines.add("resource: " + read(data));
        lines.add("resource by new URL(text): " + read(new URL(data.toString())));
        lines.add("resource by toURI().toURL(): " + read(data.toURI().toURL()));
        Enumeration<URL> all = Main.class.getClassLoader().getResources("traits/data.txt");
        while (all.hasMoreElements()) {
            URL url = all.nextElement();
            lines.add("resources: " + url + " = " + read(url));
        }
        lines.add("absent resource: " + Main.class.getResource("absent.txt"));

        lines.add("java.lang opened: " + opened());

        for (int i = 1; i < args.length; i++) {
            lines.add("argument " + i + ": [" + args[i] + "] " + args[i].length() + " chars "
                      + codePoints(args[i]));
        }

        Writer out = new OutputStreamWriter(new FileOutputStream("report.txt"), "UTF-8");
        for (String line : lines) {
            System.out.println(line);
            out.write(line + "\n");
        }
        out.close();

        Thread late = new Thread(new Late());
        late.start();
    }

    /** Where a class was loaded from. */
    static String codeSource(Class<?> c) {
        CodeSource source = c.getProtectionDomain().getCodeSource();
        return source == null ? "none" : String.valueOf(source.getLocation());
    }

    /** The major version of a class file of this package, as the class loader serves it. */
    static int classVersion(String name) throws IOException {
        byte[] head = new byte[8];
        InputStream in = Main.class.getResourceAsStream(name);
        try {
            int got = 0;
            while (got < head.length) {
                int n = in.read(head, got, head.length - got);
                if (n < 0) {
                    throw new IOException("short class file " + name);
                }
                got += n;
            }
        } finally {
            in.close();
        }
        return ((head[6] & 0xff) << 8) | (head[7] & 0xff);
    }

    static String read(URL url) throws IOException {
        InputStream in = url.openStream();
        try {
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            byte[] buffer = new byte[256];
            for (int n; (n = in.read(buffer)) > 0; ) {
                bytes.write(buffer, 0, n);
            }
            return new String(bytes.toByteArray(), "UTF-8").trim();
        } finally {
            in.close();
        }
    }

    /** Whether java.base opened java.lang to this class (Add-Opens). */
    static String opened() {
        try {
            Field value = String.class.getDeclaredField("value");
            value.setAccessible(true);
            return "true";
        } catch (Exception e) {
            return "false (" + e.getClass().getName() + ")";
        }
    }

    /** The code points of a text, U+XXXX each, so that a mangled byte shows. */
    static String codePoints(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i++) {
            out.append(String.format(" U+%04X", (int) text.charAt(i)));
        }
        return out.toString().trim();
    }
}
