import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;

/**
 * Measures Loader.load on real JARs, before and after a change of Loader:
 * define attempts per class and passes (counted by the DefineCounter agent
 * on a first run of each), then the time load takes to return with each
 * Loader against a URLClassLoader over the same JAR file that loads every
 * class without initialising it, all three timed in the same rounds (in
 * turn, the order rotating from round to round); medians are printed, and
 * the median of the per-round ratios. Each run is timed twice: wall time,
 * and the CPU time of the thread that runs it (both run on the calling
 * thread), which other work on a busy machine disturbs less.
 *
 * Passes are counted as the largest number of attempts of any one class:
 * each pass tries every class still pending once.
 *
 * Usage: java -javaagent:counter.jar LoaderBench BEFORE.class AFTER.class ROUNDS JAR...
 */
public final class LoaderBench {
    private static final int WARM_UP_ROUNDS = 2;
    private static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    public static void main(String[] args) throws Throwable {
        byte[][] loaders = {Files.readAllBytes(Path.of(args[0])), Files.readAllBytes(Path.of(args[1]))};
        String[] loaderLabels = {"before", "after"};
        int rounds = Integer.parseInt(args[2]);
        List<Path> jars = new ArrayList<>();
        for (int i = 3; i < args.length; i++) {
            jars.add(Path.of(args[i]));
        }

        List<byte[]> images = new ArrayList<>();
        List<Counts[]> counts = new ArrayList<>();
        for (Path jar : jars) {
            byte[] image = Files.readAllBytes(jar);
            images.add(image);
            counts.add(new Counts[] {count(loaders[0], image), count(loaders[1], image)});
        }
        DefineCounter.stop();

        System.out.printf("Loader.load before and after, against URLClassLoader (loads every class, no initialisation)%n");
        System.out.printf("JDK %s, %d warm-up + %d timed rounds per JAR, medians%n%n",
                Runtime.version(), WARM_UP_ROUNDS, rounds);
        System.out.printf("%-22s %-6s %7s %8s %7s %6s %9s %8s %8s %6s %8s %8s %6s  %s%n", "JAR", "Loader",
                "classes", "attempts", "per cls", "passes", "undefined", "load ms", "URLCL ms", "ratio",
                "load cpu", "URLCL cpu", "ratio", "attempts per pass");
        for (int j = 0; j < jars.size(); j++) {
            Counts[] c = counts.get(j);
            double[][][] timings = time(loaders, images.get(j), jars.get(j), c[0].classNames, rounds);
            double[][] wall = timings[0];
            double[][] cpu = timings[1];
            for (int k = 0; k < 2; k++) {
                System.out.printf("%-22s %-6s %7d %8d %7.2f %6d %9d %8.1f %8.1f %6.2f %8.1f %8.1f %6.2f  %s%n",
                        k == 0 ? jars.get(j).getFileName() : "", loaderLabels[k], c[k].classes, c[k].attempts,
                        (double) c[k].attempts / c[k].classes, c[k].perPass.size(), c[k].undefined,
                        median(wall[k]), median(wall[2]), median(ratios(wall[k], wall[2])),
                        median(cpu[k]), median(cpu[2]), median(ratios(cpu[k], cpu[2])), c[k].perPass);
            }
            System.out.printf("%-22s after/before, per round: wall %.2f, cpu %.2f%n", "",
                    median(ratios(wall[1], wall[0])), median(ratios(cpu[1], cpu[0])));
        }
        System.out.printf("%nHow load ended after defining (a library JAR names no main class: null lookup):%n");
        for (int j = 0; j < jars.size(); j++) {
            Counts[] c = counts.get(j);
            System.out.printf("  %s: %s%s%n", jars.get(j).getFileName(), c[1].outcome,
                    c[0].outcome.equals(c[1].outcome) ? " (both)" : " (before: " + c[0].outcome + ")");
        }
    }

    /** What one counted run of load found. */
    private record Counts(int classes, int attempts, List<Integer> perPass, int undefined, String outcome,
            List<String> classNames) {
    }

    /** Runs load once with the agent recording and derives attempts and passes. */
    private static Counts count(byte[] loaderClass, byte[] image) throws Throwable {
        List<String> classNames = classNames(image);
        Class<?> loader = freshLoader(loaderClass);
        DefineCounter.drain();
        String outcome = callLoad(loader, image);
        ClassLoader instance = loaderInstance(loader);
        Map<String, Integer> perClass = new HashMap<>();
        int attempts = 0;
        for (DefineCounter.Attempt attempt : DefineCounter.drain()) {
            if (attempt.loader() == instance) {
                perClass.merge(attempt.className(), 1, Integer::sum);
                attempts++;
            }
        }
        // Pass k tries every class that k - 1 passes left pending.
        List<Integer> perPass = new ArrayList<>();
        int passes = perClass.values().stream().mapToInt(Integer::intValue).max().orElse(0);
        for (int k = 1; k <= passes; k++) {
            int pass = k;
            perPass.add((int) perClass.values().stream().filter(n -> n >= pass).count());
        }
        int undefined = 0;
        for (String name : classNames) {
            if (!isDefinedBy(instance, name)) {
                undefined++;
            }
        }
        return new Counts(classNames.size(), attempts, perPass, undefined, outcome, classNames);
    }

    /**
     * Times load with each Loader and the URLClassLoader run, in turn, the
     * order rotating from round to round; returns the wall times and the
     * thread's CPU times in ms of each (both Loaders, then the
     * URLClassLoader) per round.
     */
    private static double[][][] time(byte[][] loaders, byte[] image, Path jar, List<String> classNames,
            int rounds) throws Throwable {
        double[][][] times = new double[2][3][rounds];
        for (int round = -WARM_UP_ROUNDS; round < rounds; round++) {
            for (int step = 0; step < 3; step++) {
                int which = Math.floorMod(round + step, 3);
                double[] ms = which == 2 ? timeUrlClassLoader(jar, classNames) : timeLoad(loaders[which], image);
                if (round >= 0) {
                    times[0][which][round] = ms[0];
                    times[1][which][round] = ms[1];
                }
            }
        }
        return times;
    }

    private static double[] ratios(double[] a, double[] b) {
        double[] result = new double[a.length];
        for (int i = 0; i < a.length; i++) {
            result[i] = a[i] / b[i];
        }
        return result;
    }

    /** Wall and thread CPU time in ms of one load. */
    private static double[] timeLoad(byte[] loaderClass, byte[] image) throws Throwable {
        Class<?> loader = freshLoader(loaderClass);
        settle();
        long cpu = THREADS.getCurrentThreadCpuTime();
        long start = System.nanoTime();
        callLoad(loader, image);
        return new double[] {(System.nanoTime() - start) / 1e6, (THREADS.getCurrentThreadCpuTime() - cpu) / 1e6};
    }

    /** Wall and thread CPU time in ms of one URLClassLoader run. */
    private static double[] timeUrlClassLoader(Path jar, List<String> classNames) throws Exception {
        settle();
        long cpu = THREADS.getCurrentThreadCpuTime();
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
            return new double[] {(System.nanoTime() - start) / 1e6,
                (THREADS.getCurrentThreadCpuTime() - cpu) / 1e6};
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
}
