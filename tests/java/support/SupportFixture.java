package support;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.Hashtable;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.stream.Stream;
import java.util.zip.CRC32;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;
import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;

/**
 * Shared test helpers: a fresh copy of the built Loader (and Toolkit) per
 * test, JAR images with entries in a chosen order, fixture classes compiled
 * on the fly, and a recorder of what goes to System.out and System.err.
 */
final class SupportFixture {
    private SupportFixture() {
    }

    /** The built class file named by a system property set by the test command. */
    static byte[] builtClassFile(String property) {
        String path = System.getProperty(property);
        if (path == null) {
            throw new IllegalStateException("system property " + property + " is not set");
        }
        try {
            return Files.readAllBytes(Path.of(path));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    static byte[] loaderClassFile() {
        return builtClassFile("support.loader.class");
    }

    /** Loader as it was before its pending classes were ordered: the passes walk them in JAR order. */
    static byte[] referenceLoaderClassFile() {
        return builtClassFile("support.reference.loader.class");
    }

    static byte[] toolkitClassFile() {
        return builtClassFile("support.toolkit.class");
    }

    /** A class file of the test class path (a test-only stand-in), as bytes. */
    static byte[] testClassFile(String binaryName) {
        String resource = "/" + binaryName.replace('.', '/') + ".class";
        try (InputStream in = SupportFixture.class.getResourceAsStream(resource)) {
            if (in == null) {
                throw new IllegalStateException("missing " + resource);
            }
            return in.readAllBytes();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /**
     * A class loader that sees the JDK's classes and exactly the class files
     * given to it, nothing of the test class path.
     */
    static final class IsolatedClassLoader extends ClassLoader {
        private final Map<String, byte[]> classFiles;

        IsolatedClassLoader(Map<String, byte[]> classFiles) {
            this(classFiles, ClassLoader.getPlatformClassLoader());
        }

        /** Sees the parent's classes and the given class files. */
        IsolatedClassLoader(Map<String, byte[]> classFiles, ClassLoader parent) {
            super("isolated", parent);
            this.classFiles = classFiles;
        }

        @Override
        protected Class<?> findClass(String name) throws ClassNotFoundException {
            byte[] bytes = classFiles.get(name);
            if (bytes == null) {
                throw new ClassNotFoundException(name);
            }
            return defineClass(name, bytes, 0, bytes.length);
        }
    }

    /** A freshly defined Loader class: its statics belong to this test alone. */
    static final class FreshLoader {
        final Class<?> loaderClass;
        /** The calling thread's context class loader right after the last load. */
        ClassLoader contextAfterLoad;

        FreshLoader(Class<?> loaderClass) {
            this.loaderClass = loaderClass;
        }

        /** Loader from its built class file alone, beside the JDK. */
        static FreshLoader create() {
            return create(loaderClassFile());
        }

        /** The reference Loader (passes in JAR order), beside the JDK. */
        static FreshLoader createReference() {
            return create(referenceLoaderClassFile());
        }

        private static FreshLoader create(byte[] classFile) {
            ClassLoader isolated = new IsolatedClassLoader(Map.of("Loader", classFile));
            try {
                return new FreshLoader(Class.forName("Loader", false, isolated));
            } catch (ClassNotFoundException e) {
                throw new IllegalStateException(e);
            }
        }

        /**
         * Calls Loader.load and returns its class; its exception is thrown
         * as it is. The thread's context class loader is put back afterwards.
         */
        Class<?> load(byte[] jar) throws Throwable {
            Thread thread = Thread.currentThread();
            ClassLoader before = thread.getContextClassLoader();
            try {
                return (Class<?>) invokeStatic("load", new Class<?>[] {byte[].class}, jar);
            } finally {
                contextAfterLoad = thread.getContextClassLoader();
                thread.setContextClassLoader(before);
            }
        }

        /** Loader.getRuntimeVersion(). */
        int runtimeVersion() throws Throwable {
            return (Integer) invokeStatic("getRuntimeVersion", new Class<?>[0]);
        }

        /** The public static table Loader.resources. */
        @SuppressWarnings("unchecked")
        Hashtable<String, byte[]> resources() {
            return (Hashtable<String, byte[]>) staticField("resources");
        }

        /** Replaces the public static table Loader.resources. */
        void setResources(Hashtable<String, byte[]> table) throws ReflectiveOperationException {
            loaderClass.getField("resources").set(null, table);
        }

        /** The private static instance into which load defines the JAR's classes. */
        ClassLoader instance() {
            return (ClassLoader) staticField("loader");
        }

        /** Puts another instance (of a subclass of this Loader) where load defines the JAR's classes. */
        void replaceInstance(ClassLoader instance) throws ReflectiveOperationException {
            Field field = loaderClass.getDeclaredField("loader");
            field.setAccessible(true);
            field.set(null, instance);
        }

        /** Whether the instance has defined (not merely could find) the named class. */
        boolean hasDefined(String className) {
            try {
                Class<?> found = Class.forName(className, false, instance());
                return found.getClassLoader() == instance();
            } catch (ClassNotFoundException e) {
                return false;
            }
        }

        private Object staticField(String name) {
            try {
                Field field = loaderClass.getDeclaredField(name);
                field.setAccessible(true);
                return field.get(null);
            } catch (ReflectiveOperationException e) {
                throw new IllegalStateException(e);
            }
        }

        private Object invokeStatic(String name, Class<?>[] types, Object... args) throws Throwable {
            Method method = loaderClass.getMethod(name, types);
            try {
                return method.invoke(null, args);
            } catch (InvocationTargetException e) {
                throw e.getCause();
            }
        }
    }

    /** Builds a JAR image with its entries in exactly the order they are added. */
    static final class JarImage {
        private final ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        private final ZipOutputStream zip = new ZipOutputStream(bytes);

        /** A manifest entry; a null main class leaves the attribute out. */
        JarImage manifest(String mainClass) {
            String text = "Manifest-Version: 1.0\r\n"
                    + (mainClass == null ? "" : "Main-Class: " + mainClass + "\r\n")
                    + "\r\n";
            return entry("META-INF/MANIFEST.MF", text.getBytes(StandardCharsets.UTF_8));
        }

        /** A compressed entry. */
        JarImage entry(String name, byte[] content) {
            try {
                zip.putNextEntry(new ZipEntry(name));
                zip.write(content);
                zip.closeEntry();
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            return this;
        }

        JarImage entry(String name, String content) {
            return entry(name, content.getBytes(StandardCharsets.UTF_8));
        }

        /** An entry stored without compression. */
        JarImage storedEntry(String name, byte[] content) {
            ZipEntry entry = new ZipEntry(name);
            entry.setMethod(ZipEntry.STORED);
            entry.setSize(content.length);
            CRC32 crc = new CRC32();
            crc.update(content);
            entry.setCrc(crc.getValue());
            try {
                zip.putNextEntry(entry);
                zip.write(content);
                zip.closeEntry();
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            return this;
        }

        /** A class entry "a/b/C.class" for the class a.b.C of the given class files. */
        JarImage classEntry(Map<String, byte[]> classFiles, String className) {
            byte[] content = classFiles.get(className);
            if (content == null) {
                throw new IllegalArgumentException("no class file for " + className);
            }
            return entry(className.replace('.', '/') + ".class", content);
        }

        byte[] build() {
            try {
                zip.close();
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            return bytes.toByteArray();
        }
    }

    private static final Map<List<String>, Map<String, byte[]>> COMPILED = new ConcurrentHashMap<>();

    /**
     * Compiles Java sources, given as pairs of class name and source text, to
     * class files (format of Java 8) and returns them by binary class name.
     * Results are cached: class files are plain data, shared safely.
     */
    static Map<String, byte[]> compile(String... namesAndSources) {
        return COMPILED.computeIfAbsent(List.of(namesAndSources), sources -> compileNow(sources, null));
    }

    /** Like compile, with the built Loader on the class path (for subclasses of it). */
    static Map<String, byte[]> compileAgainstLoader(String... namesAndSources) {
        Path loaderFolder = Path.of(System.getProperty("support.loader.class")).getParent();
        return compileNow(List.of(namesAndSources), loaderFolder);
    }

    private static Map<String, byte[]> compileNow(List<String> namesAndSources, Path classPath) {
        try {
            Path root = Files.createTempDirectory("support-fixture");
            Path sources = Files.createDirectories(root.resolve("src"));
            Path classes = Files.createDirectories(root.resolve("classes"));
            List<String> arguments = new ArrayList<>(List.of("--release", "8", "-nowarn", "-d", classes.toString()));
            if (classPath != null) {
                arguments.addAll(List.of("-cp", classPath.toString()));
            }
            for (int i = 0; i < namesAndSources.size(); i += 2) {
                Path file = sources.resolve(namesAndSources.get(i).replace('.', '/') + ".java");
                Files.createDirectories(file.getParent());
                Files.writeString(file, namesAndSources.get(i + 1));
                arguments.add(file.toString());
            }
            JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
            ByteArrayOutputStream messages = new ByteArrayOutputStream();
            int status = compiler.run(null, messages, messages, arguments.toArray(new String[0]));
            if (status != 0) {
                throw new IllegalStateException("fixture does not compile:\n" + messages);
            }
            Map<String, byte[]> result = new HashMap<>();
            try (Stream<Path> files = Files.walk(classes)) {
                for (Path file : (Iterable<Path>) files.filter(p -> p.toString().endsWith(".class"))::iterator) {
                    String relative = classes.relativize(file).toString();
                    String name = relative.substring(0, relative.length() - 6).replace('/', '.');
                    result.put(name, Files.readAllBytes(file));
                }
            }
            return Collections.unmodifiableMap(result);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** A copy of a class file whose format version is raised to the given major version. */
    static byte[] withMajorVersion(byte[] classFile, int major) {
        byte[] copy = classFile.clone();
        copy[6] = (byte) (major >> 8);
        copy[7] = (byte) major;
        return copy;
    }

    /** Runs code that may throw anything. */
    interface Action {
        void run() throws Throwable;
    }

    /**
     * Records the lines written to System.out and System.err, in the order
     * written, as "out:" or "err:" followed by the line. More than a bounded
     * number of lines ends the action with an exception (an endless report).
     */
    static final class OutputRecorder {
        private static final int MAX_LINES = 10_000;
        private final List<String> lines = Collections.synchronizedList(new ArrayList<>());

        /** Runs the action with both streams recorded; restores them afterwards. */
        static OutputRecorder record(Action action) throws Throwable {
            OutputRecorder recorder = new OutputRecorder();
            PrintStream out = System.out;
            PrintStream err = System.err;
            System.setOut(new PrintStream(recorder.stream("out:"), true, StandardCharsets.UTF_8));
            System.setErr(new PrintStream(recorder.stream("err:"), true, StandardCharsets.UTF_8));
            try {
                action.run();
            } finally {
                System.setOut(out);
                System.setErr(err);
            }
            return recorder;
        }

        List<String> lines() {
            return List.copyOf(lines);
        }

        private OutputStream stream(String tag) {
            return new OutputStream() {
                private final ByteArrayOutputStream line = new ByteArrayOutputStream();

                @Override
                public void write(int b) {
                    if (b != '\n') {
                        line.write(b);
                        return;
                    }
                    if (lines.size() >= MAX_LINES) {
                        throw new IllegalStateException("more than " + MAX_LINES + " lines of output");
                    }
                    lines.add(tag + line.toString(StandardCharsets.UTF_8));
                    line.reset();
                }
            };
        }
    }
}
