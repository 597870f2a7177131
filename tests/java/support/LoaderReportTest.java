package support;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.time.Duration;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import support.SupportFixture.FreshLoader;
import support.SupportFixture.JarImage;
import support.SupportFixture.OutputRecorder;

/**
 * The dependency report of classes that no pass can define, stream by stream
 * and line by line, and the ClassNotFoundException that follows the records.
 */
class LoaderReportTest {
    /** Generous bound for a walk that must end; an endless one fails the test. */
    private static final Duration WALK_LIMIT = Duration.ofSeconds(30);

    /** Result of one load: the lines written and what load threw, if anything. */
    private record Outcome(List<String> lines, Throwable thrown) {
    }

    private static Outcome load(byte[] jar) throws Throwable {
        Throwable[] thrown = new Throwable[1];
        List<String> lines = OutputRecorder.record(() -> {
            try {
                FreshLoader.create().load(jar);
            } catch (Throwable t) {
                thrown[0] = t;
            }
        }).lines();
        return new Outcome(lines, thrown[0]);
    }

    /** p.A extends p.B, which extends q.C; q.C is left out of every JAR. */
    private static Map<String, byte[]> chain() {
        return SupportFixture.compile(
                "p.A", "package p; public class A extends B {}\n",
                "p.B", "package p; public class B extends q.C {}\n",
                "q.C", "package q; public class C {}\n");
    }

    @Test
    void reportFollowsEachPendingClassToTheMissingOneOnBothStreams() throws Throwable {
        byte[] jar = new JarImage().manifest("p.A")
                .classEntry(chain(), "p.A").classEntry(chain(), "p.B").build();

        Outcome outcome = load(jar);

        assertEquals(List.of(
                "err:NoClassDefFoundError: p.A",
                "out:\tp.A depends on p.B",
                "out:\tp.B depends on q.C",
                "out:",
                "err:NoClassDefFoundError: p.B",
                "out:\tp.B depends on q.C",
                "out:"), outcome.lines());
        assertEquals(ClassNotFoundException.class, outcome.thrown().getClass());
        assertEquals("q.C", outcome.thrown().getMessage());
    }

    @Test
    void mainClassThatWasDefinedIsReturnedAfterTheReport() throws Throwable {
        Map<String, byte[]> main = SupportFixture.compile(
                "Main", "public class Main { static { System.out.println(\"main initialised\"); } }\n");
        byte[] jar = new JarImage().manifest("Main")
                .classEntry(chain(), "p.B").classEntry(main, "Main").build();

        Outcome outcome = load(jar);

        assertEquals(null, outcome.thrown());
        assertEquals(List.of(
                "err:NoClassDefFoundError: p.B",
                "out:\tp.B depends on q.C",
                "out:",
                "out:main initialised"), outcome.lines());
    }

    /**
     * p.U needs two types, one stored before it (defined only after U's first
     * attempt) and one left out. Whichever the VM resolves first, the last
     * attempt finds the left-out one missing, and that record is reported.
     */
    static Stream<Arguments> overwrittenRecords() {
        Map<String, byte[]> missingInterface = SupportFixture.compile(
                "p.D", "package p; public class D {}\n",
                "p.I", "package p; public interface I {}\n",
                "p.U", "package p; public class U extends D implements I {}\n");
        Map<String, byte[]> missingSuperclass = SupportFixture.compile(
                "p.X", "package p; public class X {}\n",
                "p.J", "package p; public interface J {}\n",
                "p.U", "package p; public class U extends X implements J {}\n");
        return Stream.of(
                Arguments.of("superclass stored before, interface left out",
                        new JarImage().manifest("p.U").classEntry(missingInterface, "p.D")
                                .classEntry(missingInterface, "p.U").build(), "p.I"),
                Arguments.of("interface stored before, superclass left out",
                        new JarImage().manifest("p.U").classEntry(missingSuperclass, "p.J")
                                .classEntry(missingSuperclass, "p.U").build(), "p.X"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("overwrittenRecords")
    void laterAttemptsOverwriteARecord(String description, byte[] jar, String missing) throws Throwable {
        Outcome outcome = load(jar);

        assertEquals(List.of(
                "err:NoClassDefFoundError: p.U",
                "out:\tp.U depends on " + missing,
                "out:"), outcome.lines());
        assertEquals(missing, outcome.thrown().getMessage());
    }

    /**
     * Class files that name each other as missing supertypes: p.A extends
     * p.B and p.B extends p.A (each compiled against a plain other half),
     * and p.M extends p.A.
     */
    private static Map<String, byte[]> loop() {
        Map<String, byte[]> classes = new HashMap<>();
        classes.put("p.A", SupportFixture.compile(
                "p.A", "package p; public class A extends B {}\n",
                "p.B", "package p; public class B {}\n").get("p.A"));
        classes.put("p.B", SupportFixture.compile(
                "p.B", "package p; public class B extends A {}\n",
                "p.A", "package p; public class A {}\n").get("p.B"));
        classes.put("p.M", SupportFixture.compile(
                "p.M", "package p; public class M extends A {}\n",
                "p.A", "package p; public class A {}\n").get("p.M"));
        return classes;
    }

    @Test
    void loopOfRecordsIsCutAtTheFirstNameAlreadyVisited() {
        Map<String, byte[]> classes = loop();
        byte[] jar = new JarImage().manifest("p.A")
                .classEntry(classes, "p.A").classEntry(classes, "p.B").build();

        Outcome outcome = assertTimeoutPreemptively(WALK_LIMIT, () -> load(jar));

        assertEquals(List.of(
                "err:NoClassDefFoundError: p.A",
                "out:\tp.A depends on p.B",
                "out:\tp.B depends on p.A",
                "out:",
                "err:NoClassDefFoundError: p.B",
                "out:\tp.B depends on p.A",
                "out:\tp.A depends on p.B",
                "out:"), outcome.lines());
        assertEquals(ClassNotFoundException.class, outcome.thrown().getClass());
        assertEquals("p.B", outcome.thrown().getMessage(), "the last name before the loop closes");
    }

    @Test
    void loopFurtherDownTheChainIsCutToo() {
        Map<String, byte[]> classes = loop();
        byte[] jar = new JarImage().manifest("p.M")
                .classEntry(classes, "p.M").classEntry(classes, "p.A").classEntry(classes, "p.B").build();

        Outcome outcome = assertTimeoutPreemptively(WALK_LIMIT, () -> load(jar));

        assertEquals(List.of(
                "err:NoClassDefFoundError: p.M",
                "out:\tp.M depends on p.A",
                "out:\tp.A depends on p.B",
                "out:\tp.B depends on p.A",
                "out:",
                "err:NoClassDefFoundError: p.A",
                "out:\tp.A depends on p.B",
                "out:\tp.B depends on p.A",
                "out:",
                "err:NoClassDefFoundError: p.B",
                "out:\tp.B depends on p.A",
                "out:\tp.A depends on p.B",
                "out:"), outcome.lines());
        assertEquals("p.B", outcome.thrown().getMessage());
    }

    @Test
    void mainClassWithoutARecordIsNamedItself() throws Throwable {
        byte[] jar = new JarImage().manifest("p.Elsewhere")
                .classEntry(chain(), "p.A").classEntry(chain(), "p.B").build();

        Outcome outcome = load(jar);

        assertEquals("p.Elsewhere", outcome.thrown().getMessage());
        assertTrue(outcome.lines().contains("err:NoClassDefFoundError: p.A"));
    }
}
