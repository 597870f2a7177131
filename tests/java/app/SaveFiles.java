import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.FileTime;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.TreeMap;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

import Tomelin_g.Vardemoor;

/** Fixture save files and ways of running the compactor on them, shared by the app tests. */
final class SaveFiles {

    /** Shortest save file the compactor accepts. */
    static final int MIN_LENGTH = 1627;

    /** Line separator of the compactor's output (same platform as the tests). */
    static final String NL = System.lineSeparator();

    /**
     * The fixed renumbering as save files carry it: {offset, value}, in the
     * order it is written. Slot 0 and slot 1 both get 0, the slots from 2 on
     * get their index less one, and two bytes past the table get 14 and 15.
     */
    static final int[][] RENUMBERING = {
        {26, 0}, {126, 0}, {226, 1}, {326, 2}, {426, 3}, {526, 4}, {626, 5},
        {726, 6}, {826, 7}, {926, 8}, {1026, 9}, {1126, 10}, {1226, 11},
        {1326, 12}, {1426, 13}, {1526, 14}, {1626, 15},
    };

    /** A fixed time given to fixture files, so that a rewrite shows in their modification time. */
    static final FileTime OLD_TIME = FileTime.fromMillis(978307200000L); // 2001-01-01

    private SaveFiles() {
    }

    /** File offset of the first byte of slot i (from 0). */
    static int slotStart(int slot) {
        return 26 + 100 * slot;
    }

    /**
     * Makes a save file of the given length filled with seeded random bytes,
     * whose 15 occupancy fields follow the pattern, one character per slot:
     * '.' 00 00 (empty), 'l' 01 00, 'h' 00 01, 'f' FF FF, 'm' FF 00,
     * 'p' 00 FF, 'n' 80 FF (low byte first).
     */
    static byte[] withPattern(String pattern, int length) {
        if (pattern.length() != 15) {
            throw new IllegalArgumentException("a pattern has 15 slots: " + pattern);
        }
        byte[] data = new byte[length];
        new Random(pattern.hashCode() * 31L + length).nextBytes(data);
        for (int slot = 0; slot < 15; slot++) {
            int[] field = occupancy(pattern.charAt(slot));
            data[slotStart(slot) + 58] = (byte) field[0];
            data[slotStart(slot) + 59] = (byte) field[1];
        }
        return data;
    }

    /** Occupancy bytes {low, high} for one pattern character. */
    private static int[] occupancy(char c) {
        switch (c) {
            case '.': return new int[] {0x00, 0x00};
            case 'l': return new int[] {0x01, 0x00};
            case 'h': return new int[] {0x00, 0x01};
            case 'f': return new int[] {0xFF, 0xFF};
            case 'm': return new int[] {0xFF, 0x00};
            case 'p': return new int[] {0x00, 0xFF};
            case 'n': return new int[] {0x80, 0xFF};
            default: throw new IllegalArgumentException("unknown slot pattern character " + c);
        }
    }

    /** The 15 slot lines for a pattern: only '.' is an empty slot. */
    static String slotLines(String pattern) {
        StringBuilder lines = new StringBuilder();
        for (int slot = 0; slot < 15; slot++) {
            boolean occupied = pattern.charAt(slot) != '.';
            lines.append("slot").append(slot + 1).append('\t')
                    .append(occupied ? "exists:true" : "exists:false").append(NL);
        }
        return lines.toString();
    }

    /**
     * What a save file must hold after compaction: the occupied slots of the
     * original, in order, at the front of the table; every later slot and
     * every byte outside the table as in the original; then the renumbering.
     */
    static byte[] compacted(byte[] original, String pattern) {
        byte[] expected = original.clone();
        int next = 0;
        for (int slot = 0; slot < 15; slot++) {
            if (pattern.charAt(slot) != '.') {
                System.arraycopy(original, slotStart(slot), expected, slotStart(next), 100);
                next++;
            }
        }
        for (int[] write : RENUMBERING) {
            expected[write[0]] = (byte) write[1];
        }
        return expected;
    }

    /** The console text of a complete run on the save file at the canonical path. */
    static String fullRunOutput(String pattern, Path canonicalSave) {
        return NL
                + slotLines(pattern)
                + "バックアップ作成中..." + NL
                + "出力先" + canonicalSave + ".bak" + NL
                + "セーブデータ書き換え中..." + NL
                + "出力先" + canonicalSave + NL;
    }

    /** Writes a fixture file and gives it the old modification time. */
    static Path write(Path file, byte[] content) throws IOException {
        Files.write(file, content);
        Files.setLastModifiedTime(file, OLD_TIME);
        return file;
    }

    /** Every file under the folder: relative name to modification time and content, for before/after comparison. */
    static Map<String, String> snapshot(Path folder) throws IOException {
        Map<String, String> files = new TreeMap<>();
        try (Stream<Path> walk = Files.walk(folder)) {
            for (Path p : (Iterable<Path>) walk::iterator) {
                String name = folder.relativize(p).toString();
                if (Files.isDirectory(p)) {
                    files.put(name + "/", "folder");
                } else {
                    files.put(name, Files.getLastModifiedTime(p) + " "
                            + java.util.Base64.getEncoder().encodeToString(Files.readAllBytes(p)));
                }
            }
        }
        return files;
    }

    /** What one run of the compactor put out. */
    static final class Run {
        final int exitStatus;
        final byte[] out;
        final byte[] err;

        Run(int exitStatus, byte[] out, byte[] err) {
            this.exitStatus = exitStatus;
            this.out = out;
            this.err = err;
        }

        /** Standard output decoded as UTF-8. */
        String outText() {
            return new String(out, StandardCharsets.UTF_8);
        }

        /** Standard error decoded as UTF-8. */
        String errText() {
            return new String(err, StandardCharsets.UTF_8);
        }
    }

    /**
     * Runs main in this VM with standard output and error captured as UTF-8;
     * the exit status is 0 when main returns and any exception propagates.
     */
    static Run runInProcess(String... args) {
        PrintStream oldOut = System.out;
        PrintStream oldErr = System.err;
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        try {
            System.setOut(new PrintStream(out, true, "UTF-8"));
            System.setErr(new PrintStream(err, true, "UTF-8"));
            Vardemoor.main(args);
        } catch (java.io.UnsupportedEncodingException e) {
            throw new AssertionError(e);
        } finally {
            System.setOut(oldOut);
            System.setErr(oldErr);
        }
        return new Run(0, out.toByteArray(), err.toByteArray());
    }

    /**
     * Runs "java -jar <the built JAR> args" in a child VM whose working
     * folder is dir and whose default and console encodings are all the given
     * one; its streams go to files in captureDir, outside dir.
     */
    static Run runJar(Path dir, Path captureDir, Charset encoding, String... args)
            throws IOException, InterruptedException {
        String enc = encoding.name();
        List<String> command = new ArrayList<>();
        command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        command.add("-Dfile.encoding=" + enc);
        command.add("-Dstdout.encoding=" + enc);
        command.add("-Dstderr.encoding=" + enc);
        // JDK 17 takes the console encodings from these when set.
        command.add("-Dsun.stdout.encoding=" + enc);
        command.add("-Dsun.stderr.encoding=" + enc);
        command.add("-XX:TieredStopAtLevel=1");
        command.add("-jar");
        command.add(appJar().toString());
        for (String arg : args) {
            command.add(arg);
        }
        Path outFile = Files.createTempFile(captureDir, "out", ".txt");
        Path errFile = Files.createTempFile(captureDir, "err", ".txt");
        Process process = new ProcessBuilder(command)
                .directory(dir.toFile())
                .redirectInput(ProcessBuilder.Redirect.from(new java.io.File("/dev/null")))
                .redirectOutput(outFile.toFile())
                .redirectError(errFile.toFile())
                .start();
        if (!process.waitFor(60, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            throw new AssertionError("the child VM did not end within 60 s: " + command);
        }
        return new Run(process.exitValue(), Files.readAllBytes(outFile), Files.readAllBytes(errFile));
    }

    /** The built JAR, named by the build through the system property vardemoor.jar. */
    static Path appJar() {
        return requiredPath("vardemoor.jar");
    }

    /** A path the build passes as a system property; fails clearly when it is missing. */
    static Path requiredPath(String property) {
        String value = System.getProperty(property);
        if (value == null || value.isEmpty()) {
            throw new IllegalStateException("system property " + property + " is not set (run the tests through ctest)");
        }
        return Path.of(value);
    }
}
