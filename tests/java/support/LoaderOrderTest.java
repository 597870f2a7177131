package support;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.File;
import java.io.IOException;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import support.SupportFixture.FreshLoader;
import support.SupportFixture.JarImage;
import support.SupportFixture.OutputRecorder;

/**
 * The order in which load tries the JAR's classes: each class after the
 * supertypes it needs, so that it is tried once; and what load prints,
 * throws and defines stays what the passes in JAR order give (the
 * reference Loader), compared byte for byte in child VMs (the loader
 * comparison's LoadOne). Runs with the DefineCounter agent, which records
 * every definition attempt.
 */
class LoaderOrderTest {
    /**
     * p.A; p.B extends p.A; p.C extends p.B implements p.I; p.I extends p.J;
     * p.D extends p.C. Stored in name order, every class stands after its
     * supertypes, which the downward walk meets last.
     */
    static Map<String, byte[]> hierarchy() {
        return SupportFixture.compile(
                "p.A", "package p; public class A {}\n",
                "p.B", "package p; public class B extends A {}\n",
                "p.C", "package p; public class C extends B implements I {}\n",
                "p.D", "package p; public class D extends C {}\n",
                "p.I", "package p; public interface I extends J {}\n",
                "p.J", "package p; public interface J {}\n");
    }

    /** q.X extends r.Gone, which no JAR holds; q.Y extends q.X. */
    static Map<String, byte[]> missing() {
        return SupportFixture.compile(
                "q.X", "package q; public class X extends r.Gone {}\n",
                "q.Y", "package q; public class Y extends X {}\n",
                "r.Gone", "package r; public class Gone {}\n");
    }

    /** s.Sub extends javax.sql.rowset.RowSetMetaDataImpl, of which the JAR holds its own copy. */
    static Map<String, byte[]> shadowed() {
        return SupportFixture.compile(
                "javax.sql.rowset.RowSetMetaDataImpl",
                "package javax.sql.rowset; public class RowSetMetaDataImpl {}\n",
                "s.Sub", "package s; public class Sub extends javax.sql.rowset.RowSetMetaDataImpl {}\n");
    }

    /** The JAR's copy of a class that the JDK has, and a subclass of it, in the given order. */
    static byte[] shadowingJar(String... order) {
        return withClasses(new JarImage().manifest("s.Sub"), shadowed(), order).build();
    }

    /** Classes stored after their supertypes, and two that cannot be defined among them. */
    static byte[] missingAmongDefined() {
        return withClasses(new JarImage().manifest("p.D"), hierarchy(), "p.A", "p.B", "p.C")
                .classEntry(missing(), "q.X").classEntry(missing(), "q.Y")
                .classEntry(hierarchy(), "p.D").classEntry(hierarchy(), "p.I")
                .classEntry(hierarchy(), "p.J").build();
    }

    /** The JAR's classes after one load, in JAR order, as describe gives them. */
    private static List<String> classesAfterLoad(FreshLoader fresh, byte[] jar) throws Throwable {
        OutputRecorder.record(() -> {
            try {
                fresh.load(jar);
            } catch (Throwable t) {
                // the classes are looked at however load ends
            }
        });
        List<String> classes = new ArrayList<>();
        for (String name : classNames(jar)) {
            classes.add(describe(fresh, name));
        }
        return classes;
    }

    /** Whether the class is defined, and where each of its supertypes came from. */
    private static String describe(FreshLoader fresh, String name) {
        if (!fresh.hasDefined(name)) {
            return name + " not defined";
        }
        try {
            Class<?> type = Class.forName(name, false, fresh.instance());
            StringBuilder text = new StringBuilder(name).append(" defined");
            List<Class<?>> supertypes = new ArrayList<>(List.of(type.getInterfaces()));
            if (type.getSuperclass() != null) {
                supertypes.add(0, type.getSuperclass());
            }
            for (Class<?> supertype : supertypes) {
                text.append(", ").append(supertype.getName())
                        .append(supertype.getClassLoader() == fresh.instance() ? " from the JAR" : " from elsewhere");
            }
            return text.toString();
        } catch (ClassNotFoundException e) {
            throw new IllegalStateException(e);
        }
    }

    private static List<String> classNames(byte[] jar) throws IOException {
        List<String> names = new ArrayList<>();
        try (JarInputStream in = new JarInputStream(new ByteArrayInputStream(jar))) {
            JarEntry entry;
            while ((entry = in.getNextJarEntry()) != null) {
                if (entry.getName().toLowerCase().endsWith(".class")) {
                    names.add(entry.getName().substring(0, entry.getName().length() - 6).replace('/', '.'));
                }
            }
        }
        return names;
    }

    private static JarImage withClasses(JarImage image, Map<String, byte[]> classes, String... names) {
        for (String name : names) {
            image.classEntry(classes, name);
        }
        return image;
    }

    private static byte[] junk(String text) {
        return text.getBytes(StandardCharsets.UTF_8);
    }

    /**
     * JARs that show where another order of definition could be seen: the
     * report, the exception that ends load, which classes are defined and
     * which copy of a supertype a class is bound to.
     */
    static Stream<Arguments> jars() {
        Map<String, byte[]> hierarchy = hierarchy();
        Map<String, byte[]> missing = missing();
        Map<String, byte[]> wrongName = new HashMap<>(SupportFixture.compile(
                "w.V", "package w; public class V extends W {}\n",
                "w.W", "package w; public class W {}\n"));
        wrongName.put("w.W", SupportFixture.compile("w.Z", "package w; public class Z {}\n").get("w.Z"));
        Map<String, byte[]> tooNew = new HashMap<>(hierarchy);
        tooNew.put("p.B", SupportFixture.withMajorVersion(hierarchy.get("p.B"), Runtime.version().feature() + 45));
        // a.Sub extends b.Hidden, compiled while b.Hidden was public; the
        // JAR's b.Hidden is package-private: defining a.Sub fails with a
        // message that names the loader instance.
        Map<String, byte[]> hidden = new HashMap<>(SupportFixture.compile(
                "a.Sub", "package a; public class Sub extends b.Hidden {}\n",
                "b.Hidden", "package b; public class Hidden {}\n"));
        hidden.put("b.Hidden", SupportFixture.compile("b.Hidden", "package b; class Hidden {}\n").get("b.Hidden"));
        Map<String, byte[]> loop = new LinkedHashMap<>();
        loop.put("l.A", SupportFixture.compile("l.A", "package l; public class A extends B {}\n",
                "l.B", "package l; public class B {}\n").get("l.A"));
        loop.put("l.B", SupportFixture.compile("l.B", "package l; public class B extends A {}\n",
                "l.A", "package l; public class A {}\n").get("l.B"));
        return Stream.of(
                Arguments.of("supertypes stored first",
                        withClasses(new JarImage().manifest("p.D"), hierarchy, "p.A", "p.B", "p.C", "p.D", "p.I", "p.J")
                                .build()),
                Arguments.of("supertypes stored last",
                        withClasses(new JarImage().manifest("p.D"), hierarchy, "p.J", "p.I", "p.D", "p.C", "p.B", "p.A")
                                .build()),
                Arguments.of("a missing supertype: dependency report",
                        withClasses(new JarImage().manifest("q.Y"), missing, "q.X", "q.Y").build()),
                Arguments.of("a missing supertype among classes that are defined", missingAmongDefined()),
                Arguments.of("a class file of another name and its subclass: report in JAR order",
                        withClasses(new JarImage().manifest("w.V"), wrongName, "w.W", "w.V").build()),
                Arguments.of("records that loop",
                        withClasses(new JarImage().manifest("l.A"), loop, "l.A", "l.B").build()),
                Arguments.of("a supertype the parent has too, stored first",
                        shadowingJar("javax.sql.rowset.RowSetMetaDataImpl", "s.Sub")),
                Arguments.of("a supertype the parent has too, stored last",
                        shadowingJar("s.Sub", "javax.sql.rowset.RowSetMetaDataImpl")),
                Arguments.of("two class entries of one name, the second before a subclass",
                        withClasses(new JarImage().manifest("p.D"), hierarchy, "p.A")
                                .entry("p/A.CLASS", hierarchy.get("p.A")).classEntry(hierarchy, "p.B").build()),
                Arguments.of("a class file too new, tried later than the JAR order tries it",
                        withClasses(new JarImage().manifest("p.D").entry("M.class", junk("not a class")),
                                tooNew, "p.A", "p.B").build()),
                Arguments.of("a superclass out of reach, stored first: a message naming the loader",
                        withClasses(new JarImage().manifest("a.Sub"), hidden, "b.Hidden", "a.Sub").build()),
                Arguments.of("two malformed class files around classes stored base first",
                        withClasses(new JarImage().manifest("p.D").entry("First.class", junk("first")),
                                hierarchy, "p.A", "p.B", "p.C", "p.D")
                                .entry("Last.class", junk("last")).build()),
                Arguments.of("a class in a package reserved to the platform, a malformed class file first",
                        new JarImage().manifest("p.A").entry("M.class", junk("not a class"))
                                .classEntry(hierarchy, "p.A")
                                .entry("java/lang/Reserved.class", hierarchy.get("p.A")).build()));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("jars")
    void loadShowsWhatThePassesInJarOrderShow(String description, byte[] jar, @TempDir Path folder)
            throws Exception {
        Path file = Files.write(folder.resolve("test.jar"), jar);
        String reference = loadInChild("support.reference.loader.class", file, folder);
        String current = loadInChild("support.loader.class", file, folder);
        assertEquals(reference, current);
    }

    /**
     * Runs LoadOne in a child VM with the Loader class file named by the
     * property: a process of its own per load, so that even the identity
     * hash codes in messages come out alike. Returns the exit status, both
     * streams and the result file, byte for byte (as ISO-8859-1 text).
     */
    private static String loadInChild(String loaderProperty, Path jar, Path folder) throws Exception {
        Path loaderFolder = Path.of(System.getProperty(loaderProperty)).getParent();
        Path out = folder.resolve("out");
        Path err = folder.resolve("err");
        Path result = folder.resolve("result");
        Files.deleteIfExists(result);
        Process child = new ProcessBuilder(ProcessHandle.current().info().command().orElseThrow(),
                "-cp", loaderFolder + File.pathSeparator + System.getProperty("support.loadone.dir"),
                "LoadOne", jar.toString(), result.toString())
                .redirectOutput(out.toFile()).redirectError(err.toFile()).start();
        int status = child.waitFor();
        return "exit status " + status
                + "\nstdout:\n" + Files.readString(out, StandardCharsets.ISO_8859_1)
                + "stderr:\n" + Files.readString(err, StandardCharsets.ISO_8859_1)
                + "result:\n" + (Files.exists(result) ? Files.readString(result, StandardCharsets.ISO_8859_1) : "none");
    }

    @Test
    void supertypeThatTheParentHasTooComesFromWhereThePassesTookIt() throws Throwable {
        // The walk meets s.Sub first when the JAR's copy is stored first:
        // the parent's copy is found then. Stored after s.Sub, the JAR's
        // copy is defined first and found.
        List<String> copyFirst = classesAfterLoad(FreshLoader.create(),
                shadowingJar("javax.sql.rowset.RowSetMetaDataImpl", "s.Sub"));
        List<String> copyLast = classesAfterLoad(FreshLoader.create(),
                shadowingJar("s.Sub", "javax.sql.rowset.RowSetMetaDataImpl"));
        assertTrue(copyFirst.contains("s.Sub defined, javax.sql.rowset.RowSetMetaDataImpl from elsewhere"),
                copyFirst.toString());
        assertTrue(copyLast.contains("s.Sub defined, javax.sql.rowset.RowSetMetaDataImpl from the JAR"),
                copyLast.toString());
    }

    @Test
    void eachClassIsTriedOnceAndOnceMoreWhenItCannotBeDefined() throws Throwable {
        byte[] jar = missingAmongDefined();

        Map<String, Integer> reference = attempts(FreshLoader.createReference(), jar);
        Map<String, Integer> current = attempts(FreshLoader.create(), jar);

        assertEquals(Map.of("p.A", 1, "p.B", 1, "p.C", 1, "p.D", 1, "p.I", 1, "p.J", 1, "q.X", 2, "q.Y", 2),
                current, "the classes that cannot be defined are tried again by the pass that reports them");
        int referenceTotal = reference.values().stream().mapToInt(Integer::intValue).sum();
        assertTrue(referenceTotal > 10, "in JAR order the passes try more often: " + reference);
    }

    /** Definition attempts per class (dotted name) that one load makes in its instance. */
    private static Map<String, Integer> attempts(FreshLoader fresh, byte[] jar) throws Throwable {
        Class<?> counter = ClassLoader.getSystemClassLoader().loadClass("DefineCounter");
        Method drain = counter.getMethod("drain");
        drain.invoke(null);
        OutputRecorder.record(() -> {
            try {
                fresh.load(jar);
            } catch (ClassNotFoundException e) {
                // the report's classes stay undefined; counted all the same
            }
        });
        Map<String, Integer> counts = new HashMap<>();
        for (Object attempt : (List<?>) drain.invoke(null)) {
            Object loader = attempt.getClass().getMethod("loader").invoke(attempt);
            String name = (String) attempt.getClass().getMethod("className").invoke(attempt);
            if (loader == fresh.instance()) {
                counts.merge(name.replace('/', '.'), 1, Integer::sum);
            }
        }
        return counts;
    }
}
