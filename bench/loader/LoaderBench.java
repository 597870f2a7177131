import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;
import java.util.jar.JarOutputStream;
import java.util.jar.Manifest;

/**
 * Measures Loader.load on real JARs: define attempts per class and passes
 * (counted by the DefineCounter agent on a first run), then the time load
 * takes to return against a URLClassLoader over the same JAR file that
 * loads every class without initialising it, both timed in the same rounds;
 * medians are printed.
 *
 * Each JAR is also measured as a copy whose class entries stand in
 * dependency order (every class before its supertypes in the JAR, so the
 * first pass, which goes from the last class to the first, meets supertypes
 * first). That is what ordering the pending classes inside load would
 * achieve, measured with Loader unchanged.
 *
 * Usage: java -javaagent:counter.jar LoaderBench Loader.class ROUNDS JAR...
 */
public final class LoaderBench {
    private static final int WARM_UP_ROUNDS = 2;

    public static void main(String[] args) throws Throwable {
        byte[] loaderClass = Files.readAllBytes(Path.of(args[0]));
        int rounds = Integer.parseInt(args[1]);
        List<Path> jars = new ArrayList<>();
        for (int i = 2; i < args.length; i++) {
            jars.add(Path.of(args[i]));
        }

        List<String> labels = new ArrayList<>();
        List<byte[]> images = new ArrayList<>();
        for (Path jar : jars) {
            byte[] image = Files.readAllBytes(jar);
            labels.add(jar.getFileName().toString());
            images.add(image);
            labels.add("  same, dependency order");
            images.add(inDependencyOrder(image));
        }
        List<Counts> counts = new ArrayList<>();
        for (byte[] image : images) {
            counts.add(count(loaderClass, image));
        }
        DefineCounter.stop();

        System.out.printf("Loader.load against URLClassLoader (loads every class, no initialisation)%n");
        System.out.printf("JDK %s, %d warm-up + %d timed rounds per JAR, medians%n%n",
                Runtime.version(), WARM_UP_ROUNDS, rounds);
        System.out.printf("%-26s %7s %8s %7s %6s %9s %9s %9s %6s  %s%n", "JAR", "classes", "attempts",
                "per cls", "passes", "undefined", "load ms", "URLCL ms", "ratio", "attempts per pass");
        for (int i = 0; i < images.size(); i++) {
            Counts c = counts.get(i);
            Path jarFile = jars.get(i / 2);
            if (i % 2 == 1) {
                // The URLClassLoader needs the reordered copy as a file.
                jarFile = Files.createTempFile("dependency-order", ".jar");
                Files.write(jarFile, images.get(i));
            }
            double[] medians = time(loaderClass, images.get(i), jarFile, c.classNames, rounds);
            System.out.printf("%-26s %7d %8d %7.2f %6d %9d %9.1f %9.1f %6.2f  %s%n",
                    labels.get(i), c.classes, c.attempts, (double) c.attempts / c.classes, c.perPass.size(),
                    c.undefined, medians[0], medians[1], medians[0] / medians[1], c.perPass);
            if (i % 2 == 1) {
                Files.delete(jarFile);
            }
        }
        System.out.printf("%nHow load ended after defining (a library JAR names no main class: null lookup):%n");
        for (int i = 0; i < images.size(); i += 2) {
            System.out.printf("  %s: %s%n", labels.get(i), counts.get(i).outcome);
        }
    }

    /** What one counted run of load found. */
    private record Counts(int classes, int attempts, List<Integer> perPass, int undefined, String outcome,
            List<String> classNames) {
    }

    /** Runs load once with the agent recording and derives attempts and passes. */
    private static Counts count(byte[] loaderClass, byte[] image) throws Throwable {
        List<String> classNames = classNames(image);
        Map<String, Integer> position = new HashMap<>();
        for (int i = 0; i < classNames.size(); i++) {
            position.put(classNames.get(i), i);
        }
        Class<?> loader = freshLoader(loaderClass);
        DefineCounter.drain();
        String outcome = callLoad(loader, image);
        ClassLoader instance = loaderInstance(loader);
        List<DefineCounter.Attempt> attempts = DefineCounter.drain().stream()
                .filter(a -> a.loader() == instance).toList();

        // Each pass walks the pending classes from the last to the first, so
        // a new pass starts wherever an attempt is not at an earlier JAR
        // position than the one before it.
        List<Integer> perPass = new ArrayList<>();
        int previous = Integer.MAX_VALUE;
        for (DefineCounter.Attempt attempt : attempts) {
            int at = position.get(attempt.className().replace('/', '.'));
            if (at >= previous || perPass.isEmpty()) {
                perPass.add(0);
            }
            perPass.set(perPass.size() - 1, perPass.get(perPass.size() - 1) + 1);
            previous = at;
        }
        int undefined = 0;
        for (String name : classNames) {
            if (!isDefinedBy(instance, name)) {
                undefined++;
            }
        }
        return new Counts(classNames.size(), attempts.size(), perPass, undefined, outcome, classNames);
    }

    /** Times load and the URLClassLoader run in alternating order; returns both medians in ms. */
    private static double[] time(byte[] loaderClass, byte[] image, Path jar, List<String> classNames,
            int rounds) throws Throwable {
        double[] loadTimes = new double[rounds];
        double[] urlTimes = new double[rounds];
        for (int round = -WARM_UP_ROUNDS; round < rounds; round++) {
            double loadMs;
            double urlMs;
            if ((round & 1) == 0) {
                loadMs = timeLoad(loaderClass, image);
                urlMs = timeUrlClassLoader(jar, classNames);
            } else {
                urlMs = timeUrlClassLoader(jar, classNames);
                loadMs = timeLoad(loaderClass, image);
            }
            if (round >= 0) {
                loadTimes[round] = loadMs;
                urlTimes[round] = urlMs;
            }
        }
        return new double[] {median(loadTimes), median(urlTimes)};
    }

    private static double timeLoad(byte[] loaderClass, byte[] image) throws Throwable {
        Class<?> loader = freshLoader(loaderClass);
        settle();
        long start = System.nanoTime();
        callLoad(loader, image);
        return (System.nanoTime() - start) / 1e6;
    }

    private static double timeUrlClassLoader(Path jar, List<String> classNames) throws Exception {
        settle();
        long start = System.nanoTime();
        try (URLClassLoader urls = new URLClassLoader(new URL[] {jar.toUri().toURL()},
                ClassLoader.getSystemClassLoader())) {
            for (String name : classNames) {
                try {
                    urls.loadClass(name);
                } catch (ClassNotFoundException | LinkageError e) {
                    // a class whose dependencies are outside the JAR: counted alike by load
                }
            }
            return (System.nanoTime() - start) / 1e6;
        }
    }

    /** Collects garbage from earlier rounds so that it does not land in the next timing. */
    private static void settle() throws InterruptedException {
        System.gc();
        Thread.sleep(50);
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        int n = sorted.length;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    /** The class names of a JAR image, in JAR order, as load derives them. */
    private static List<String> classNames(byte[] image) throws Exception {
        List<String> names = new ArrayList<>();
        try (JarInputStream in = new JarInputStream(new ByteArrayInputStream(image))) {
            JarEntry entry;
            while ((entry = in.getNextJarEntry()) != null) {
                String name = entry.getName();
                if (name.toLowerCase().endsWith(".class")) {
                    names.add(name.substring(0, name.length() - 6).replace('/', '.'));
                }
            }
        }
        return names;
    }

    /** Loader defined afresh from its class file (its statics are per class) and initialised. */
    private static Class<?> freshLoader(byte[] loaderClass) throws Exception {
        ClassLoader isolated = new ClassLoader("bench", ClassLoader.getPlatformClassLoader()) {
            @Override
            protected Class<?> findClass(String name) throws ClassNotFoundException {
                if (!name.equals("Loader")) {
                    throw new ClassNotFoundException(name);
                }
                return defineClass(name, loaderClass, 0, loaderClass.length);
            }
        };
        return Class.forName("Loader", true, isolated);
    }

    /** Calls Loader.load with its report silenced; returns how it ended. */
    private static String callLoad(Class<?> loader, byte[] image) throws Exception {
        Method load = loader.getMethod("load", byte[].class);
        PrintStream out = System.out;
        PrintStream err = System.err;
        ByteArrayOutputStream reportErr = new ByteArrayOutputStream();
        System.setOut(new PrintStream(OutputStream.nullOutputStream()));
        System.setErr(new PrintStream(reportErr));
        ClassLoader context = Thread.currentThread().getContextClassLoader();
        try {
            Object main = load.invoke(null, (Object) image);
            return "returned " + main;
        } catch (InvocationTargetException e) {
            long reported = reportErr.toString().lines().count();
            return "threw " + e.getCause() + (reported > 0 ? "; report named " + reported + " classes" : "");
        } finally {
            System.setOut(out);
            System.setErr(err);
            Thread.currentThread().setContextClassLoader(context);
        }
    }

    private static ClassLoader loaderInstance(Class<?> loader) throws Exception {
        Field field = loader.getDeclaredField("loader");
        field.setAccessible(true);
        return (ClassLoader) field.get(null);
    }

    private static boolean isDefinedBy(ClassLoader instance, String name) {
        try {
            return Class.forName(name, false, instance).getClassLoader() == instance;
        } catch (ClassNotFoundException | LinkageError e) {
            return false;
        }
    }

    /**
     * A copy of a JAR image whose class entries are put in dependency order:
     * each class stands before the supertypes that the JAR holds. Other
     * entries keep their place in front; the manifest stays first.
     */
    private static byte[] inDependencyOrder(byte[] image) throws IOException {
        Map<String, byte[]> classes = new LinkedHashMap<>();
        Map<String, byte[]> others = new LinkedHashMap<>();
        Manifest manifest;
        try (JarInputStream in = new JarInputStream(new ByteArrayInputStream(image))) {
            manifest = in.getManifest();
            JarEntry entry;
            while ((entry = in.getNextJarEntry()) != null) {
                String name = entry.getName();
                byte[] content = in.readAllBytes();
                if (name.toLowerCase().endsWith(".class")) {
                    classes.put(name.substring(0, name.length() - 6), content);
                } else {
                    others.put(name, content);
                }
            }
        }
        // Post-order over the supertype edges gives supertypes first; reversed,
        // every class stands before its supertypes.
        List<String> order = new ArrayList<>();
        Set<String> visited = new HashSet<>();
        for (String name : classes.keySet()) {
            visit(name, classes, visited, order);
        }
        Collections.reverse(order);

        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (JarOutputStream out = manifest == null ? new JarOutputStream(bytes) : new JarOutputStream(bytes, manifest)) {
            for (Map.Entry<String, byte[]> other : others.entrySet()) {
                out.putNextEntry(new JarEntry(other.getKey()));
                out.write(other.getValue());
            }
            for (String name : order) {
                out.putNextEntry(new JarEntry(name + ".class"));
                out.write(classes.get(name));
            }
        }
        return bytes.toByteArray();
    }

    private static void visit(String name, Map<String, byte[]> classes, Set<String> visited, List<String> order)
            throws IOException {
        if (!classes.containsKey(name) || !visited.add(name)) {
            return;
        }
        for (String supertype : supertypes(classes.get(name))) {
            visit(supertype, classes, visited, order);
        }
        order.add(name);
    }

    /** The superclass and interfaces (internal names) named by a class file. */
    private static List<String> supertypes(byte[] classFile) throws IOException {
        DataInputStream in = new DataInputStream(new ByteArrayInputStream(classFile));
        in.skipBytes(8); // magic, minor, major
        int count = in.readUnsignedShort();
        Map<Integer, String> utf8 = new HashMap<>();
        Map<Integer, Integer> classNameIndex = new HashMap<>();
        for (int i = 1; i < count; i++) {
            int tag = in.readUnsignedByte();
            switch (tag) {
                case 1 -> utf8.put(i, in.readUTF());
                case 7 -> classNameIndex.put(i, in.readUnsignedShort());
                case 8, 16, 19, 20 -> in.skipBytes(2);
                case 15 -> in.skipBytes(3);
                case 3, 4, 9, 10, 11, 12, 17, 18 -> in.skipBytes(4);
                case 5, 6 -> {
                    in.skipBytes(8);
                    i++;
                }
                default -> throw new IOException("constant tag " + tag);
            }
        }
        in.skipBytes(4); // access flags, this class
        List<String> result = new ArrayList<>();
        int superIndex = in.readUnsignedShort();
        if (superIndex != 0) {
            result.add(utf8.get(classNameIndex.get(superIndex)));
        }
        int interfaces = in.readUnsignedShort();
        for (int i = 0; i < interfaces; i++) {
            result.add(utf8.get(classNameIndex.get(in.readUnsignedShort())));
        }
        return result;
    }
}
