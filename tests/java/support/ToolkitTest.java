package support;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Image;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import support.SupportFixture.FreshLoader;
import support.SupportFixture.IsolatedClassLoader;
import support.SupportFixture.JarImage;
import support.SupportFixture.OutputRecorder;

/**
 * Toolkit from its built class file, on top of a recording stand-in of the
 * Windows toolkit, beside a fresh Loader and the JDK only.
 */
class ToolkitTest {
    private static final String BASE = "sun.awt.windows.WToolkit";

    /** A fresh Toolkit instance, its stand-in base class and its Loader. */
    private static final class FreshToolkit {
        final Object toolkit;
        final Class<?> base;
        final FreshLoader loader;

        FreshToolkit(boolean withLoader) throws Exception {
            Map<String, byte[]> classFiles = new HashMap<>();
            classFiles.put("Toolkit", SupportFixture.toolkitClassFile());
            classFiles.put(BASE, SupportFixture.testClassFile(BASE));
            if (withLoader) {
                classFiles.put("Loader", SupportFixture.loaderClassFile());
            }
            ClassLoader isolated = new IsolatedClassLoader(classFiles);
            toolkit = Class.forName("Toolkit", true, isolated).getConstructor().newInstance();
            base = Class.forName(BASE, false, isolated);
            loader = withLoader ? new FreshLoader(Class.forName("Loader", false, isolated)) : null;
        }

        /** Calls getImage with the given argument; its exception is thrown as it is. */
        Image getImage(Class<?> type, Object argument) throws Throwable {
            Method method = toolkit.getClass().getMethod("getImage", type);
            try {
                return (Image) method.invoke(toolkit, argument);
            } catch (InvocationTargetException e) {
                throw e.getCause();
            }
        }

        @SuppressWarnings("unchecked")
        List<String> calls() throws ReflectiveOperationException {
            return List.copyOf((List<String>) base.getField("CALLS").get(null));
        }

        Object lastArgument() throws ReflectiveOperationException {
            return base.getField("lastArgument").get(null);
        }

        Object lastResult() throws ReflectiveOperationException {
            return base.getField("lastResult").get(null);
        }
    }

    @Test
    void toolkitIsTheWindowsToolkitMadeByItsOwnConstructor() throws Exception {
        FreshToolkit fresh = new FreshToolkit(true);
        assertSame(fresh.base, fresh.toolkit.getClass().getSuperclass());
        assertTrue(fresh.toolkit instanceof java.awt.Toolkit);
        assertEquals(List.of("WToolkit()"), fresh.calls());
    }

    @ParameterizedTest(name = "getImage(String {0})")
    @MethodSource("fileNames")
    void imageByFileNamePrintsATraceLineAndAsksTheBase(String name) throws Throwable {
        FreshToolkit fresh = new FreshToolkit(true);
        Image[] image = new Image[1];

        List<String> output = OutputRecorder.record(() -> image[0] = fresh.getImage(String.class, name)).lines();

        assertEquals(List.of("out:Toolkit.getImage(String " + name + ")"), output);
        assertEquals(List.of("WToolkit()", "getImage(String)"), fresh.calls());
        assertEquals(name, fresh.lastArgument());
        assertSame(fresh.lastResult(), image[0]);
    }

    static Stream<String> fileNames() {
        return Stream.of("a.png", "C:\\images\\b.gif", "", null);
    }

    /** URLs for getImage(URL), with the JAR entries p/pic.png, p/q?x.png, p/a#b.png and data.bin. */
    static Stream<Arguments> urls() {
        return Stream.of(
                Arguments.of("URL made by getResource", "resource:p/pic.png", "/p/pic.png"),
                Arguments.of("another scheme and host, same file part", "http://example.com/p/pic.png", "/p/pic.png"),
                Arguments.of("plain file URL", "file:///p/pic.png", "/p/pic.png"),
                Arguments.of("key with a query after it", "file:///p/pic.png?x", null),
                Arguments.of("\"?\" inside an entry name stays in the file part", "resource:p/q?x.png", "/p/q?x.png"),
                Arguments.of("\"#\" inside an entry name starts the fragment", "resource:p/a#b.png", null),
                Arguments.of("key with other case", "file:///P/PIC.PNG", null),
                Arguments.of("bytes that are no image are handed over all the same", "file:///data.bin", "/data.bin"),
                Arguments.of("no such key", "file:///p/other.png", null));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("urls")
    void imageByUrlComesFromTheTableWhenTheFilePartIsAKey(String description, String urlText, String key)
            throws Throwable {
        FreshToolkit fresh = new FreshToolkit(true);
        fresh.loader.load(new JarImage().manifest("java.lang.Object")
                .entry("p/pic.png", "png").entry("p/q?x.png", "q").entry("p/a#b.png", "ab")
                .entry("data.bin", "no image").build());
        URL url = urlText.startsWith("resource:")
                ? fresh.loader.instance().getResource(urlText.substring("resource:".length()))
                : new URL(urlText);
        Image[] image = new Image[1];

        List<String> output = OutputRecorder.record(() -> image[0] = fresh.getImage(URL.class, url)).lines();

        assertEquals(List.of(), output, "nothing is printed for URLs");
        assertSame(fresh.lastResult(), image[0]);
        if (key != null) {
            assertEquals(List.of("WToolkit()", "createImage(byte[])"), fresh.calls());
            assertSame(fresh.loader.resources().get(key), fresh.lastArgument(), "the stored array, not a copy");
        } else {
            assertEquals(List.of("WToolkit()", "getImage(URL)"), fresh.calls());
            assertSame(url, fresh.lastArgument());
        }
    }

    @Test
    void imagesAnApplicationPutsInTheTableAreServedToo() throws Throwable {
        FreshToolkit fresh = new FreshToolkit(true);
        byte[] added = "added".getBytes(StandardCharsets.UTF_8);
        fresh.loader.resources().put("/added.png", added);

        fresh.getImage(URL.class, new URL("file:///added.png"));

        assertEquals(List.of("WToolkit()", "createImage(byte[])"), fresh.calls());
        assertSame(added, fresh.lastArgument());
    }

    @Test
    void toolkitNeedsLoaderOnlyWhenAnImageIsAskedForByUrl() throws Throwable {
        // The launcher defines Toolkit before Loader exists.
        FreshToolkit fresh = new FreshToolkit(false);
        OutputRecorder.record(() -> fresh.getImage(String.class, "a.png"));
        assertEquals(List.of("WToolkit()", "getImage(String)"), fresh.calls());

        NoClassDefFoundError thrown = assertThrows(NoClassDefFoundError.class,
                () -> fresh.getImage(URL.class, new URL("file:///a.png")));
        assertEquals("Loader", thrown.getMessage());
    }

    @Test
    void toolkitIsFormat46NamedToolkitAndNeedsOnlyLoaderAndTheWindowsToolkit() throws IOException {
        ClassFiles.ClassFile toolkit = ClassFiles.parse(SupportFixture.toolkitClassFile());
        ClassFiles.assertFormat46(toolkit);
        assertEquals("Toolkit", toolkit.name());
        assertEquals("sun/awt/windows/WToolkit", toolkit.superName());
        Set<String> ours = Set.of("Toolkit", "Loader", "sun/awt/windows/WToolkit");
        for (String referenced : toolkit.referencedClasses()) {
            assertTrue(ours.contains(referenced) || ClassFiles.isJdkClass(referenced), "refers to " + referenced);
        }
    }
}
