package support;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.net.InetSocketAddress;
import java.net.Proxy;
import java.net.URL;
import java.net.URLConnection;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Hashtable;
import java.util.Map;
import java.util.Random;
import java.util.stream.IntStream;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import support.SupportFixture.FreshLoader;
import support.SupportFixture.JarImage;

/** The resource table that load fills and the two lookups that serve it. */
class LoaderResourceTest {
    private static final ClassLoader PARENT = ClassLoader.getSystemClassLoader();

    private static byte[] bytes(String text) {
        return text.getBytes(StandardCharsets.UTF_8);
    }

    private static byte[] readAll(InputStream in) throws IOException {
        if (in == null) {
            return null;
        }
        try (in) {
            return in.readAllBytes();
        }
    }

    /** A fresh Loader after loading a JAR with the given entries and a JDK main class. */
    private static FreshLoader loaded(Map<String, String> entries) throws Throwable {
        JarImage image = new JarImage().manifest("java.lang.Object");
        entries.forEach(image::entry);
        FreshLoader fresh = FreshLoader.create();
        fresh.load(image.build());
        return fresh;
    }

    /**
     * Who answers a lookup: the table (under the given key) or the parent
     * (asked with the given name).
     */
    private record Answer(boolean fromTable, String name) {
        static Answer table(String key) {
            return new Answer(true, key);
        }

        static Answer parent(String name) {
            return new Answer(false, name);
        }

        @Override
        public String toString() {
            return (fromTable ? "table " : "parent ") + name;
        }
    }

    static Stream<Arguments> lookups() {
        return Stream.of(
                Arguments.of("img/a.png", Answer.table("/img/a.png"), Answer.table("/img/a.png")),
                Arguments.of("/img/a.png", Answer.parent("/img/a.png"), Answer.table("/img/a.png")),
                Arguments.of("//img/a.png", Answer.parent("//img/a.png"), Answer.parent("/img/a.png")),
                Arguments.of("IMG/A.PNG", Answer.parent("IMG/A.PNG"), Answer.parent("IMG/A.PNG")),
                Arguments.of("img/", Answer.table("/img/"), Answer.table("/img/")),
                Arguments.of("p/Base.class", Answer.parent("p/Base.class"), Answer.parent("p/Base.class")),
                Arguments.of("META-INF/MANIFEST.MF",
                        Answer.parent("META-INF/MANIFEST.MF"), Answer.parent("META-INF/MANIFEST.MF")),
                Arguments.of("java/lang/Object.class",
                        Answer.parent("java/lang/Object.class"), Answer.parent("java/lang/Object.class")),
                Arguments.of("/java/lang/Object.class",
                        Answer.parent("/java/lang/Object.class"), Answer.parent("java/lang/Object.class")),
                Arguments.of("//java/lang/Object.class",
                        Answer.parent("//java/lang/Object.class"), Answer.parent("/java/lang/Object.class")));
    }

    @ParameterizedTest(name = "{0}: getResource from {1}, getResourceAsStream from {2}")
    @MethodSource("lookups")
    void lookupsDifferInTheirLeadingSlash(String name, Answer byUrl, Answer byStream) throws Throwable {
        FreshLoader fresh = FreshLoader.create();
        fresh.load(new JarImage().manifest("java.lang.Object")
                .entry("img/", new byte[0])
                .entry("img/a.png", "image A")
                .classEntry(LoaderLoadTest.hierarchy(), "p.Base")
                .build());
        ClassLoader loader = fresh.instance();

        URL url = loader.getResource(name);
        if (byUrl.fromTable()) {
            assertEquals(new URL("file:///" + name).toExternalForm(), url.toExternalForm());
            assertEquals("/" + name, url.getFile());
            assertArrayEquals(fresh.resources().get(byUrl.name()), readAll(url.openStream()));
        } else {
            assertEquals(PARENT.getResource(byUrl.name()), url);
        }

        byte[] streamed = readAll(loader.getResourceAsStream(name));
        byte[] expected = byStream.fromTable()
                ? fresh.resources().get(byStream.name())
                : readAll(PARENT.getResourceAsStream(byStream.name()));
        assertArrayEquals(expected, streamed);
    }

    @Test
    void enumeratingLookupsAnswerFromTheParentAlone() throws Throwable {
        FreshLoader fresh = loaded(Map.of("img/a.png", "image A"));
        assertFalse(fresh.instance().getResources("img/a.png").hasMoreElements());
    }

    static Stream<Arguments> duplicateKeys() {
        return Stream.of(
                Arguments.of("img/a.png", "/img/a.png", "second"),
                Arguments.of("/img/a.png", "img/a.png", "second"));
    }

    @ParameterizedTest(name = "{0} then {1}: the later wins")
    @MethodSource("duplicateKeys")
    void entriesWithTheSameKeyKeepTheLaterOne(String first, String second, String winner) throws Throwable {
        FreshLoader fresh = FreshLoader.create();
        fresh.load(new JarImage().manifest("java.lang.Object")
                .entry(first, "first").entry(second, "second").build());
        assertEquals(1, fresh.resources().size());
        assertEquals(winner, new String(fresh.resources().get("/img/a.png"), StandardCharsets.UTF_8));
    }

    static Stream<Arguments> entrySizes() {
        return IntStream.of(0, 1, 8191, 8192, 8193, 3 * 8192 + 5, 100_000).boxed()
                .flatMap(size -> Stream.of(Arguments.of(size, true), Arguments.of(size, false)));
    }

    @ParameterizedTest(name = "{0} bytes, compressed: {1}")
    @MethodSource("entrySizes")
    void entriesAreReadWhole(int size, boolean compressed) throws Throwable {
        byte[] content = new byte[size];
        new Random(size).nextBytes(content);
        JarImage image = new JarImage().manifest("java.lang.Object");
        if (compressed) {
            image.entry("blob.bin", content);
        } else {
            image.storedEntry("blob.bin", content);
        }
        FreshLoader fresh = FreshLoader.create();
        fresh.load(image.entry("after.txt", "after").build());
        assertArrayEquals(content, fresh.resources().get("/blob.bin"));
        assertArrayEquals(bytes("after"), fresh.resources().get("/after.txt"));
    }

    @Test
    void everyStreamStartsAtTheBeginningOfTheStoredArray() throws Throwable {
        FreshLoader fresh = loaded(Map.of("a.txt", "abc"));
        InputStream first = fresh.instance().getResourceAsStream("a.txt");
        assertEquals('a', first.read());
        assertArrayEquals(bytes("abc"), readAll(fresh.instance().getResourceAsStream("/a.txt")));
        fresh.resources().get("/a.txt")[2] = 'X';
        assertArrayEquals(bytes("bX"), readAll(first), "served from the stored array, not a copy");
    }

    @Test
    void entriesAnApplicationAddsAreServedLikeJarEntries() throws Throwable {
        FreshLoader fresh = loaded(Map.of());
        fresh.resources().put("/added/x.txt", bytes("added"));
        assertArrayEquals(bytes("added"), readAll(fresh.instance().getResourceAsStream("/added/x.txt")));
        assertArrayEquals(bytes("added"), readAll(fresh.instance().getResource("added/x.txt").openStream()));
    }

    @Test
    void openingAResourceUrlReadsTheEntryNotTheFileOfThatName(@TempDir Path folder) throws Throwable {
        Path decoy = Files.writeString(folder.resolve("decoy.txt"), "from disk");
        String name = decoy.toString().substring(1); // "/tmp/.../decoy.txt" less its "/"
        FreshLoader fresh = loaded(Map.of(name, "from memory"));
        URL url = fresh.instance().getResource(name);

        assertEquals(new URL("file:///" + name), url);
        assertArrayEquals(bytes("from disk"), readAll(new URL("file:///" + name).openStream()),
                "a plain file URL with this text opens the decoy");
        assertArrayEquals(bytes("from memory"), readAll(url.openStream()));
    }

    static Stream<String> urlNames() {
        return Stream.of("img/a.png", "dir/with space.txt", "query?x=1.txt", "hash#part.txt", "UPPER/Case.TXT");
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("urlNames")
    void resourceUrlsHaveTheTextOfFileUrlsAndOpenTheEntry(String name) throws Throwable {
        FreshLoader fresh = loaded(Map.of(name, "content of " + name));
        URL url = fresh.instance().getResource(name);
        URL plain = new URL("file:///" + name);

        assertEquals(plain.toExternalForm(), url.toExternalForm());
        assertEquals(plain.getFile(), url.getFile());
        assertEquals(plain.getRef(), url.getRef());
        assertEquals(plain, url);
        assertEquals(plain.hashCode(), url.hashCode());
        assertArrayEquals(bytes("content of " + name), readAll(url.openStream()));
        URLConnection connection = url.openConnection();
        assertEquals(("content of " + name).length(), connection.getContentLengthLong());
        assertEquals(URLConnection.guessContentTypeFromName(plain.getFile()), connection.getContentType());
    }

    /**
     * Entries whose names begin with "/" are their own keys, which
     * getResource finds for the name less one "/". Such a URL's text begins
     * with "file:////", whose file part the URL parser makes the whole path.
     */
    static Stream<String> namesWithALeadingSlash() {
        return Stream.of("/x.txt", "//x.txt", "/dir/y.txt", "/q?x=1.txt", "/h#frag.txt");
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("namesWithALeadingSlash")
    void resourceUrlsOfNamesWithALeadingSlashOpenTheirEntry(String name) throws Throwable {
        FreshLoader fresh = loaded(Map.of("/" + name, "entry /" + name, name, "other entry " + name));
        URL url = fresh.instance().getResource(name);
        URL plain = new URL("file:///" + name);

        assertEquals(plain.toExternalForm(), url.toExternalForm());
        assertEquals(plain.getFile(), url.getFile());
        assertArrayEquals(bytes("entry /" + name), readAll(url.openStream()));
        assertEquals(("entry /" + name).length(), url.openConnection().getContentLengthLong());
    }

    static Stream<Proxy> proxies() {
        return Stream.of(Proxy.NO_PROXY,
                new Proxy(Proxy.Type.HTTP, InetSocketAddress.createUnresolved("proxy.invalid", 3128)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("proxies")
    void resourceUrlsOpenThroughAProxyArgumentAsWithout(Proxy proxy) throws Throwable {
        FreshLoader fresh = loaded(Map.of("dir/a.txt", "a"));
        URL url = fresh.instance().getResource("dir/a.txt");

        URLConnection connection = url.openConnection(proxy);
        assertArrayEquals(bytes("a"), readAll(connection.getInputStream()));
        assertEquals(1, connection.getContentLengthLong());
        assertThrows(FileNotFoundException.class,
                () -> new URL(url, "missing.txt").openConnection(proxy).getInputStream());
    }

    @Test
    void urlsMadeRelativeToAResourceUrlReadTheTableToo() throws Throwable {
        FreshLoader fresh = loaded(Map.of("dir/a.txt", "a", "dir/b.txt", "b"));
        URL a = fresh.instance().getResource("dir/a.txt");

        assertArrayEquals(bytes("b"), readAll(new URL(a, "b.txt").openStream()));
        URL missing = new URL(a, "missing.txt");
        assertEquals("/dir/missing.txt", missing.getFile());
        assertThrows(FileNotFoundException.class, missing::openStream);
        assertEquals(-1, missing.openConnection().getContentLengthLong());
    }

    @Test
    void resourceUrlsReadTheTableThatResourcesHoldsWhenOpened() throws Throwable {
        FreshLoader fresh = loaded(Map.of("a.txt", "old", "b.txt", "b"));
        URL a = fresh.instance().getResource("a.txt");
        URL b = fresh.instance().getResource("b.txt");

        Hashtable<String, byte[]> replacement = new Hashtable<>();
        replacement.put("/a.txt", bytes("new"));
        fresh.setResources(replacement);

        assertArrayEquals(bytes("new"), readAll(a.openStream()));
        assertThrows(FileNotFoundException.class, b::openStream);
        assertNull(fresh.instance().getResource("b.txt"), "the lookups read the new table as well");
    }

    @Test
    void classesAskingForTheirOwnResourcesGetTheEntries() throws Throwable {
        Map<String, byte[]> classes = SupportFixture.compile("p.Pic", "package p; public class Pic {}\n");
        FreshLoader fresh = FreshLoader.create();
        Class<?> pic = fresh.load(new JarImage().manifest("p.Pic")
                .classEntry(classes, "p.Pic").entry("p/pic.png", "picture").build());

        URL url = pic.getResource("pic.png");
        assertNotNull(url);
        assertEquals("/p/pic.png", url.getFile());
        assertArrayEquals(bytes("picture"), readAll(url.openStream()));
        assertArrayEquals(bytes("picture"), readAll(pic.getResource("/p/pic.png").openStream()));
        assertArrayEquals(bytes("picture"), readAll(pic.getResourceAsStream("pic.png")));
    }

    /**
     * Runs SecurityManagerProbe in a child VM (a security manager holds for
     * the whole VM); returns its standard output. Its standard error, with the
     * runtime's warnings about security managers, goes to the test's.
     */
    private static String probe(String mode) throws Exception {
        Path testClasses = Path.of(SupportFixture.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        Process child = new ProcessBuilder(ProcessHandle.current().info().command().orElseThrow(),
                "-Djava.security.manager=allow", "-cp", testClasses.toString(),
                SecurityManagerProbe.class.getName(), System.getProperty("support.loader.class"), mode)
                .redirectError(ProcessBuilder.Redirect.INHERIT).start();
        String output = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, child.waitFor(), output);
        return output;
    }

    @Test
    void jarClassesUnderASecurityManagerOpenTheirResourceUrls() throws Exception {
        String output = probe("policy");
        assertTrue(output.endsWith("read from memory\n"), output);
    }

    @Test
    void refusedHandlerIsAskedForOnceAndUrlsArePlainFileUrls() throws Exception {
        assertEquals("refusals after load: 1\n"
                + "url: file:/app/data.txt\n".repeat(3)
                + "refusals after three lookups: 1\n", probe("refused"));
    }
}
