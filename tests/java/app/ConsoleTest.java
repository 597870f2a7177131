import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Map;

import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * What a user sees and gets from "java -jar Vardemoor.jar ...": each case
 * runs the built JAR in a child VM with fixed encodings and its own working
 * folder, and compares the console bytes and the files.
 */
class ConsoleTest {

    @TempDir
    Path dir;

    @TempDir
    Path capture;

    /**
     * A complete run prints the 20 lines byte for byte in the VM's console
     * encoding (UTF-8, and MS932 as on a Japanese Windows) and nothing on
     * standard error.
     */
    @ParameterizedTest
    @ValueSource(strings = {"UTF-8", "MS932"})
    void completeRunPrintsTheTwentyLines(String encoding) throws Exception {
        String pattern = "l.h..f........p";
        Path save = SaveFiles.write(dir.resolve("save.dat"), SaveFiles.withPattern(pattern, 1627));

        SaveFiles.Run run = SaveFiles.runJar(dir, capture, Charset.forName(encoding), save.toString());

        assertEquals(0, run.exitStatus, run.errText());
        byte[] expected = SaveFiles.fullRunOutput(pattern, save.toRealPath()).getBytes(encoding);
        assertArrayEquals(expected, run.out, new String(run.out, encoding));
        assertEquals(0, run.err.length, run.errText());
    }

    /**
     * The argument is made canonical, whether it is relative with ".." or
     * a symbolic link: both "出力先" lines show the absolute canonical path
     * of the real file, the backup lands beside that file, and the link
     * stays a link.
     */
    @ParameterizedTest
    @ValueSource(strings = {"sub/../real/save.dat", "link.dat"})
    void argumentIsMadeCanonical(String argument) throws Exception {
        String pattern = ".l.............";
        byte[] original = SaveFiles.withPattern(pattern, 1627);
        Files.createDirectory(dir.resolve("real"));
        Files.createDirectory(dir.resolve("sub"));
        SaveFiles.write(dir.resolve("real/save.dat"), original);
        Files.createSymbolicLink(dir.resolve("link.dat"), Path.of("real/save.dat"));

        SaveFiles.Run run = SaveFiles.runJar(dir, capture, StandardCharsets.UTF_8, argument);

        Path canonical = dir.toRealPath().resolve("real").resolve("save.dat");
        assertEquals(0, run.exitStatus, run.errText());
        assertEquals(SaveFiles.fullRunOutput(pattern, canonical), run.outText());
        assertArrayEquals(original, Files.readAllBytes(dir.resolve("real/save.dat.bak")));
        assertArrayEquals(SaveFiles.compacted(original, pattern), Files.readAllBytes(dir.resolve("real/save.dat")));
        assertTrue(Files.isSymbolicLink(dir.resolve("link.dat")));
        assertFalse(Files.exists(dir.resolve("link.dat.bak")), "backup beside the link");
    }

    /** No argument, or two: nothing printed, no file touched. */
    @ParameterizedTest
    @ValueSource(ints = {0, 2})
    void otherArgumentCountsDoNothing(int count) throws Exception {
        SaveFiles.write(dir.resolve("a.dat"), SaveFiles.withPattern("l.l............", 1627));
        SaveFiles.write(dir.resolve("b.dat"), SaveFiles.withPattern(".l.l...........", 1627));
        String[] args = count == 0 ? new String[0] : new String[] {"a.dat", "b.dat"};
        Map<String, String> before = SaveFiles.snapshot(dir);

        SaveFiles.Run run = SaveFiles.runJar(dir, capture, StandardCharsets.UTF_8, args);

        assertEquals(0, run.exitStatus);
        assertEquals("", run.outText());
        assertEquals("", run.errText());
        assertEquals(before, SaveFiles.snapshot(dir));
    }

    /**
     * A path that cannot be read (missing, or a folder): the empty line, the
     * stack trace of the failed open, a normal end, and no file written.
     */
    @ParameterizedTest
    @ValueSource(strings = {"missing.dat", "folder"})
    void unreadablePathPrintsTheStackTrace(String name) throws Exception {
        Files.createDirectory(dir.resolve("folder"));
        Map<String, String> before = SaveFiles.snapshot(dir);

        SaveFiles.Run run = SaveFiles.runJar(dir, capture, StandardCharsets.UTF_8, name);

        assertEquals(0, run.exitStatus, run.errText());
        assertEquals(SaveFiles.NL, run.outText());
        String err = run.errText();
        assertTrue(err.startsWith("java.io.FileNotFoundException: " + dir.toRealPath().resolve(name)), err);
        assertTrue(err.contains("\tat Tomelin_g.Vardemoor.loadMemberData("), err);
        assertEquals(before, SaveFiles.snapshot(dir));
    }

    /**
     * A file too short for the renumbering is refused before anything is
     * printed or written: one line on standard error naming the file, its
     * length and the minimum, then a normal end. 1486 to 1626 bytes are the
     * lengths whose slot table fits but whose renumbering does not.
     */
    @ParameterizedTest
    @ValueSource(ints = {0, 1485, 1486, 1626})
    void tooShortFileIsRefusedUntouched(int length) throws Exception {
        byte[] content = SaveFiles.withPattern("lllllllllllllll", SaveFiles.MIN_LENGTH);
        SaveFiles.write(dir.resolve("short.dat"), java.util.Arrays.copyOf(content, length));
        Files.createDirectory(dir.resolve("sub"));
        Map<String, String> before = SaveFiles.snapshot(dir);

        // A path with ".." shows that the line names the canonical file.
        SaveFiles.Run run = SaveFiles.runJar(dir, capture, StandardCharsets.UTF_8, "sub/../short.dat");

        assertEquals(0, run.exitStatus, run.errText());
        assertEquals("", run.outText());
        assertEquals("セーブデータが短すぎます: " + dir.toRealPath().resolve("short.dat")
                + " (" + length + " バイト、最低 1627 バイト必要)" + SaveFiles.NL, run.errText());
        assertEquals(before, SaveFiles.snapshot(dir));
    }
}
