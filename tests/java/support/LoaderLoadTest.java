package support;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.Hashtable;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import support.SupportFixture.FreshLoader;
import support.SupportFixture.JarImage;
import support.SupportFixture.OutputRecorder;

/** Loader.load: the entry walk, the define passes and the main-class lookup. */
class LoaderLoadTest {
    /**
     * app.Main (extends app.util.Base) prints, while it initialises, whether
     * the thread's context class loader is already the loader of the JAR.
     */
    static Map<String, byte[]> app() {
        return SupportFixture.compile(
                "app.Main", "package app;\n"
                        + "public class Main extends app.util.Base {\n"
                        + "  static { System.out.println(\"init, context is my loader: \"\n"
                        + "      + (Thread.currentThread().getContextClassLoader() == Main.class.getClassLoader())); }\n"
                        + "  public static void main(String[] args) {}\n"
                        + "}\n",
                "app.util.Base", "package app.util; public class Base {}\n");
    }

    /** p.Sub extends p.Base; Plain is in the unnamed package. */
    static Map<String, byte[]> hierarchy() {
        return SupportFixture.compile(
                "p.Base", "package p; public class Base {}\n",
                "p.Sub", "package p; public class Sub extends Base {}\n",
                "Plain", "public class Plain {}\n");
    }

    @Test
    void freshLoaderStartsWithAnEmptyTableAndItsOwnInstance() throws Exception {
        FreshLoader fresh = FreshLoader.create();
        Class<?> type = fresh.loaderClass;
        assertTrue(Modifier.isPublic(type.getModifiers()));
        assertEquals(ClassLoader.class, type.getSuperclass());
        int resourcesModifiers = type.getDeclaredField("resources").getModifiers();
        assertTrue(Modifier.isPublic(resourcesModifiers) && Modifier.isStatic(resourcesModifiers));
        assertFalse(Modifier.isFinal(resourcesModifiers), "resources is writable");
        assertEquals(Hashtable.class, type.getDeclaredField("resources").getType());
        assertTrue(Modifier.isPrivate(type.getDeclaredField("loader").getModifiers()));

        assertTrue(fresh.resources().isEmpty());
        assertSame(type, fresh.instance().getClass());
        assertSame(ClassLoader.getSystemClassLoader(), fresh.instance().getParent());
        assertSame(ClassLoader.getSystemClassLoader(),
                ((ClassLoader) type.getConstructor().newInstance()).getParent());
    }

    @Test
    void loadDefinesEveryClassKeepsOtherEntriesAndReturnsTheInitialisedMainClass() throws Throwable {
        Map<String, byte[]> classes = app();
        byte[] jar = new JarImage().manifest("app.Main")
                .entry("app/", new byte[0])
                .classEntry(classes, "app.Main")
                .classEntry(classes, "app.util.Base")
                .entry("app/pic.png", "png bytes")
                .entry("config/settings.properties", "key=value\n")
                .build();
        FreshLoader fresh = FreshLoader.create();
        Class<?>[] main = new Class<?>[1];

        List<String> output = OutputRecorder.record(() -> main[0] = fresh.load(jar)).lines();

        assertEquals("app.Main", main[0].getName());
        assertSame(fresh.instance(), main[0].getClassLoader());
        assertSame(fresh.instance(), main[0].getSuperclass().getClassLoader());
        assertEquals(List.of("out:init, context is my loader: true"), output,
                "initialised by load, with the context class loader already set");
        assertSame(fresh.instance(), fresh.contextAfterLoad);
        assertEquals(Set.of("/app/", "/app/pic.png", "/config/settings.properties"), fresh.resources().keySet(),
                "class entries and the manifest are not resources");
        assertArrayEquals(new byte[0], fresh.resources().get("/app/"));
        assertEquals("key=value\n", new String(fresh.resources().get("/config/settings.properties"),
                StandardCharsets.UTF_8));
    }

    @Test
    void everyFreshLoaderHasStateOfItsOwn() throws Throwable {
        FreshLoader first = FreshLoader.create();
        FreshLoader second = FreshLoader.create();
        first.load(new JarImage().manifest("java.lang.Object").entry("a.txt", "a").build());
        assertEquals(Set.of("/a.txt"), first.resources().keySet());
        assertTrue(second.resources().isEmpty());
        assertNotSame(first.instance(), second.instance());
    }

    /**
     * A malformed class stored first is tried last in the first pass, so it
     * ends load when the first pass has done everything else: what is
     * defined by then shows the order of that pass.
     */
    static Stream<Arguments> firstPassOrders() {
        return Stream.of(
                // p.Sub is tried before its base and fails; the base is defined.
                Arguments.of(List.of("p.Base", "p.Sub"), List.of("p.Base"), List.of("p.Sub")),
                // Last to first: the base, then p.Sub, in one pass.
                Arguments.of(List.of("p.Sub", "p.Base"), List.of("p.Base", "p.Sub"), List.of()));
    }

    @ParameterizedTest(name = "stored {0}: first pass defines {1}")
    @MethodSource("firstPassOrders")
    void firstPassGoesFromTheLastClassToTheFirst(List<String> stored, List<String> defined, List<String> notDefined)
            throws Throwable {
        JarImage image = new JarImage().manifest("p.Sub").entry("Broken.class", "not a class file");
        for (String name : stored) {
            image.classEntry(hierarchy(), name);
        }
        FreshLoader fresh = FreshLoader.create();

        Throwable thrown = assertThrows(Throwable.class, () -> fresh.load(image.build()));

        assertEquals(ClassFormatError.class, thrown.getClass(), "passes out unchanged: " + thrown);
        for (String name : defined) {
            assertTrue(fresh.hasDefined(name), name + " defined");
        }
        for (String name : notDefined) {
            assertFalse(fresh.hasDefined(name), name + " not defined");
        }
    }

    @ParameterizedTest(name = "stored {0}")
    @MethodSource("storedOrders")
    void classesInEitherOrderAreAllDefined(List<String> stored) throws Throwable {
        JarImage image = new JarImage().manifest("p.Sub");
        for (String name : stored) {
            image.classEntry(hierarchy(), name);
        }
        FreshLoader fresh = FreshLoader.create();
        List<String> output = OutputRecorder.record(() -> {
            Class<?> sub = fresh.load(image.build());
            assertSame(fresh.instance(), sub.getSuperclass().getClassLoader());
        }).lines();
        for (String name : stored) {
            assertTrue(fresh.hasDefined(name), name);
        }
        assertEquals(List.of(), output, "no dependency report");
    }

    static Stream<List<String>> storedOrders() {
        return Stream.of(
                List.of("p.Base", "p.Sub", "Plain"),
                List.of("p.Sub", "p.Base", "Plain"),
                List.of("Plain", "p.Sub", "p.Base"),
                List.of("p.Sub", "Plain", "p.Base"));
    }

    @Test
    void classesOfOnePackageDefineItOnceUnsealedAndWithoutAttributes() throws Throwable {
        Map<String, byte[]> classes = SupportFixture.compile(
                "p.q.A", "package p.q; public class A {}\n",
                "p.q.B", "package p.q; public class B {}\n",
                "Plain", "public class Plain {}\n");
        byte[] jar = new JarImage().manifest("p.q.A")
                .classEntry(classes, "p.q.A").classEntry(classes, "Plain").classEntry(classes, "p.q.B")
                .build();
        FreshLoader fresh = FreshLoader.create();

        fresh.load(jar);

        // JDK 17 itself registers the unnamed package of a defined class; the
        // named ones are what load defines.
        assertEquals(List.of("p.q"), Arrays.stream(fresh.instance().getDefinedPackages())
                .map(Package::getName).filter(name -> !name.isEmpty()).toList());
        Package pq = fresh.instance().getDefinedPackage("p.q");
        assertNull(pq.getImplementationTitle());
        assertNull(pq.getImplementationVersion());
        assertNull(pq.getImplementationVendor());
        assertFalse(pq.isSealed());
    }

    /**
     * A stand-in for the instance as Java 6 to 8 run it: there defineClass
     * registers no package, so getPackage answers none until definePackage
     * has been called for the name (JDK 17 registers the package itself, and
     * load never needs to). It records every definePackage call.
     */
    private static final String OLD_RUNTIME_LOADER = "import java.net.URL;\n"
            + "import java.util.*;\n"
            + "public class OldRuntimeLoader extends Loader {\n"
            + "  public final List<String> definedPackages = new ArrayList<>();\n"
            + "  @Override protected Package getPackage(String name) {\n"
            + "    return definedPackages.stream().anyMatch(call -> call.startsWith(name + \" \"))\n"
            + "        ? Object.class.getPackage() : null;\n"
            + "  }\n"
            + "  @Override protected Package definePackage(String name, String specTitle, String specVersion,\n"
            + "      String specVendor, String implTitle, String implVersion, String implVendor, URL sealBase) {\n"
            + "    definedPackages.add(name + \" \" + specTitle + \" \" + specVersion + \" \" + specVendor + \" \"\n"
            + "        + implTitle + \" \" + implVersion + \" \" + implVendor + \" \" + sealBase);\n"
            + "    return Object.class.getPackage();\n"
            + "  }\n"
            + "}\n";

    @Test
    void packagesTheRuntimeDoesNotRegisterAreDefinedOnceUnsealedAndWithoutAttributes() throws Throwable {
        Map<String, byte[]> classes = SupportFixture.compile(
                "p.q.A", "package p.q; public class A {}\n",
                "p.q.B", "package p.q; public class B extends A {}\n",
                "Plain", "public class Plain {}\n",
                "r.C", "package r; public class C {}\n");
        byte[] jar = new JarImage().manifest("p.q.A")
                .classEntry(classes, "p.q.A").classEntry(classes, "Plain").classEntry(classes, "p.q.B")
                .classEntry(classes, "r.C").build();
        FreshLoader fresh = FreshLoader.create();
        ClassLoader oldRuntime = (ClassLoader) Class.forName("OldRuntimeLoader", true,
                new SupportFixture.IsolatedClassLoader(
                        SupportFixture.compileAgainstLoader("OldRuntimeLoader", OLD_RUNTIME_LOADER),
                        fresh.loaderClass.getClassLoader()))
                .getConstructor().newInstance();
        fresh.replaceInstance(oldRuntime);

        fresh.load(jar);

        @SuppressWarnings("unchecked")
        List<String> calls = (List<String>) oldRuntime.getClass().getField("definedPackages").get(oldRuntime);
        assertEquals(List.of("p.q null null null null null null null", "r null null null null null null null"),
                calls.stream().sorted().toList());
        assertTrue(fresh.hasDefined("r.C") && fresh.hasDefined("p.q.B"));
    }

    /** JAR images whose main-class lookup fails with ClassNotFoundException. */
    static Stream<Arguments> mainClassNotFound() {
        Map<String, byte[]> classes = app();
        return Stream.of(
                Arguments.of("no manifest",
                        new JarImage().classEntry(classes, "app.util.Base").build(), ""),
                Arguments.of("manifest stored further back",
                        new JarImage().classEntry(classes, "app.util.Base").manifest("app.util.Base").build(), ""),
                Arguments.of("main class not in the JAR",
                        new JarImage().manifest("app.Missing").classEntry(classes, "app.util.Base").build(),
                        "app.Missing"),
                Arguments.of("main class named with slashes",
                        new JarImage().manifest("app/util/Base").classEntry(classes, "app.util.Base").build(),
                        "app/util/Base"),
                Arguments.of("empty image (no JAR resource)", new byte[0], ""),
                Arguments.of("bytes that are not a JAR", "plain text".getBytes(StandardCharsets.UTF_8), ""));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("mainClassNotFound")
    void mainClassNotFoundNamesTheMainClass(String description, byte[] jar, String message) {
        ClassNotFoundException thrown = assertThrows(ClassNotFoundException.class,
                () -> FreshLoader.create().load(jar));
        assertEquals(message, thrown.getMessage());
    }

    @Test
    void manifestStoredFurtherBackIsAnOrdinaryResource() throws Throwable {
        byte[] jar = new JarImage().entry("a.txt", "a").manifest("x.Y").build();
        FreshLoader fresh = FreshLoader.create();
        assertThrows(ClassNotFoundException.class, () -> fresh.load(jar));
        assertEquals(Set.of("/a.txt", "/META-INF/MANIFEST.MF"), fresh.resources().keySet());
    }

    @Test
    void manifestBehindTheMetaInfDirectoryIsTakenAndNeitherIsAResource() throws Throwable {
        Map<String, byte[]> classes = app();
        byte[] jar = new JarImage().entry("META-INF/", new byte[0]).manifest("app.util.Base")
                .classEntry(classes, "app.util.Base").entry("a.txt", "a").build();
        FreshLoader fresh = FreshLoader.create();
        assertEquals("app.util.Base", fresh.load(jar).getName());
        assertEquals(Set.of("/a.txt"), fresh.resources().keySet());
    }

    @Test
    void manifestWithoutMainClassFailsAsTheRuntimeDoesForANullName() {
        Class<? extends Throwable> runtimeFailure = assertThrows(Throwable.class,
                () -> Class.forName(null, true, getClass().getClassLoader())).getClass();
        byte[] jar = new JarImage().manifest(null).classEntry(app(), "app.util.Base").build();

        Throwable thrown = assertThrows(Throwable.class, () -> FreshLoader.create().load(jar));

        assertFalse(thrown instanceof ClassNotFoundException);
        assertEquals(runtimeFailure, thrown.getClass());
    }

    @Test
    void jarWithoutClassesLooksTheMainClassUpThroughTheParent() throws Throwable {
        FreshLoader fresh = FreshLoader.create();
        List<String> output = OutputRecorder.record(() ->
                assertSame(java.util.ArrayList.class,
                        fresh.load(new JarImage().manifest("java.util.ArrayList").entry("a.txt", "a").build())))
                .lines();
        assertEquals(List.of(), output);
    }

    @Test
    void classFileNewerThanTheRuntimeNamesTheClassAndTheVm() {
        Map<String, byte[]> classes = hierarchy();
        int tooNew = Runtime.version().feature() + 45; // 17 reads up to 61
        byte[] jar = new JarImage().manifest("p.Base")
                .classEntry(classes, "p.Base")
                .entry("p/Sub.class", SupportFixture.withMajorVersion(classes.get("p.Sub"), tooNew))
                .build();

        UnsupportedClassVersionError thrown = assertThrows(UnsupportedClassVersionError.class,
                () -> FreshLoader.create().load(jar));

        assertEquals("p.Sub, " + System.getProperty("java.vm.name") + " "
                + System.getProperty("java.vm.version") + ")", thrown.getMessage());
    }

    /** Definition failures other than a missing or too new class pass out unchanged. */
    static Stream<Arguments> otherDefinitionErrors() {
        Map<String, byte[]> classes = hierarchy();
        byte[] base = classes.get("p.Base");
        return Stream.of(
                Arguments.of("malformed class file",
                        new JarImage().entry("p/Base.class", "junk").build(), ClassFormatError.class),
                Arguments.of("class defined twice (upper-case suffix counts as a class)",
                        new JarImage().entry("p/Base.class", base).entry("p/Base.CLASS", base).build(),
                        LinkageError.class),
                Arguments.of("class in a package reserved to the platform",
                        new JarImage().entry("java/lang/Evil.class", base).build(), SecurityException.class));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("otherDefinitionErrors")
    void otherDefinitionErrorsPassOutUnchanged(String description, byte[] jar, Class<? extends Throwable> type) {
        Throwable thrown = assertThrows(Throwable.class, () -> FreshLoader.create().load(jar));
        assertEquals(type, thrown.getClass(), thrown.toString());
    }

    @Test
    void damagedJarImagePassesTheReadersIOExceptionOut() {
        byte[] jar = new JarImage().manifest("app.Main").entry("big.bin", new byte[100_000]).build();
        byte[] truncated = Arrays.copyOf(jar, 200);
        Throwable thrown = assertThrows(Throwable.class, () -> FreshLoader.create().load(truncated));
        assertInstanceOf(IOException.class, thrown);
    }

    @Test
    void failureInTheMainClassInitialiserPassesOut() {
        Map<String, byte[]> classes = SupportFixture.compile(
                "Boom", "public class Boom { static { if (true) throw new IllegalStateException(\"boom\"); } }\n");
        byte[] jar = new JarImage().manifest("Boom").classEntry(classes, "Boom").build();
        ExceptionInInitializerError thrown = assertThrows(ExceptionInInitializerError.class,
                () -> FreshLoader.create().load(jar));
        assertEquals("boom", thrown.getCause().getMessage());
    }
}
