import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;

/**
 * Child program of the loader comparison: loads one JAR image with the
 * Loader class found on its class path, as the launcher does (Loader in the
 * system class loader, load called once on the main thread), and writes
 * what a run leaves behind to a result file:
 * <ul>
 * <li>how load ended: the class it returned and who defined it, or what it
 * threw (class, message and causes; stack traces are left out, since the
 * two Loader builds differ in their own line numbers);</li>
 * <li>the thread's context class loader afterwards;</li>
 * <li>the resource keys and sizes;</li>
 * <li>every class entry in JAR order: defined by the JAR's loader or not,
 * and for a defined class where each supertype came from (the JAR's loader
 * or elsewhere).</li>
 * </ul>
 * Whatever load prints stays on this process's standard streams, which the
 * comparison reads.
 *
 * Usage: java -cp LOADER_DIR:THIS_DIR LoadOne JAR RESULT_FILE
 */
public final class LoadOne {
    private LoadOne() {
    }

    public static void main(String[] args) throws Exception {
        byte[] image = Files.readAllBytes(Path.of(args[0]));
        Class<?> loaderClass = Class.forName("Loader");
        List<String> result = new ArrayList<>();
        try {
            Class<?> main = (Class<?>) loaderClass.getMethod("load", byte[].class).invoke(null, (Object) image);
            result.add("returned " + main.getName() + " from " + origin(main, jarLoader(loaderClass)));
        } catch (InvocationTargetException e) {
            result.add("threw " + describe(e.getCause()));
        }
        ClassLoader instance = jarLoader(loaderClass);
        ClassLoader context = Thread.currentThread().getContextClassLoader();
        result.add("context class loader: " + (context == instance ? "the JAR's loader" : String.valueOf(context)));

        @SuppressWarnings("unchecked")
        Map<String, byte[]> resources = (Map<String, byte[]>) loaderClass.getField("resources").get(null);
        new TreeMap<>(resources).forEach((key, value) -> result.add("resource " + key + " " + value.length));

        for (String name : classNames(image)) {
            result.add(definition(name, instance));
        }
        // Flush what load printed before the result file appears complete.
        System.out.flush();
        System.err.flush();
        Files.write(Path.of(args[1]), result, StandardCharsets.UTF_8);
        // Threads that the main class may have started must not keep this
        // process alive.
        System.exit(0);
    }

    /** The private static instance into which load defines the JAR's classes. */
    private static ClassLoader jarLoader(Class<?> loaderClass) throws ReflectiveOperationException {
        Field field = loaderClass.getDeclaredField("loader");
        field.setAccessible(true);
        return (ClassLoader) field.get(null);
    }

    private static String origin(Class<?> type, ClassLoader instance) {
        return type.getClassLoader() == instance ? "the JAR" : "elsewhere";
    }

    /** Class, message and causes of a throwable, without stack traces. */
    private static String describe(Throwable thrown) {
        StringBuilder text = new StringBuilder(String.valueOf(thrown));
        for (Throwable cause = thrown.getCause(); cause != null && cause != cause.getCause();
                cause = cause.getCause()) {
            text.append("; caused by ").append(cause);
        }
        return text.toString();
    }

    /** "name: defined (super X from the JAR, ...)" or "name: not defined". */
    private static String definition(String name, ClassLoader instance) {
        Class<?> found;
        try {
            found = Class.forName(name, false, instance);
        } catch (ClassNotFoundException | LinkageError | IllegalArgumentException e) {
            return name + ": not defined";
        }
        if (found.getClassLoader() != instance) {
            return name + ": not defined";
        }
        StringBuilder line = new StringBuilder(name).append(": defined");
        if (found.getSuperclass() != null) {
            line.append(", super ").append(found.getSuperclass().getName())
                    .append(" from ").append(origin(found.getSuperclass(), instance));
        }
        for (Class<?> type : found.getInterfaces()) {
            line.append(", interface ").append(type.getName()).append(" from ").append(origin(type, instance));
        }
        return line.toString();
    }

    /** The class names of a JAR image in JAR order, as load derives them. */
    private static List<String> classNames(byte[] image) {
        List<String> names = new ArrayList<>();
        try (JarInputStream in = new JarInputStream(new ByteArrayInputStream(image))) {
            JarEntry entry;
            while ((entry = in.getNextJarEntry()) != null) {
                String name = entry.getName();
                if (name.toLowerCase().endsWith(".class")) {
                    names.add(name.substring(0, name.length() - 6).replace('/', '.'));
                }
            }
        } catch (IOException | RuntimeException e) {
            names.add("(entries unreadable: " + e + ")");
        }
        return names;
    }
}
