import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

import Tomelin_g.Vardemoor;

/**
 * The compactor's effect on save files, run in this VM through main and
 * the public methods of the class in the built JAR.
 */
class CompactionTest {

    @TempDir
    Path dir;

    /**
     * One row per occupancy pattern (see SaveFiles.withPattern) and file
     * length: the slot lines, the rewritten file and the backup.
     */
    @ParameterizedTest(name = "[{index}] {0} at {1} bytes")
    @CsvSource({
        "f.f............, 1627",   // slots 0 and 2, both bytes FF
        "lllllllllllllll, 1627",   // all 15 occupied
        "..............., 1627",   // none occupied
        "h.............., 1700",   // only the high byte set; a tail after 1627
        "..............l, 1627",   // the last slot alone
        "lhfmpn........., 1800",   // every kind of non-zero field
        ".h.h.h.h.h.h.h., 1627",   // alternating
        "hhhhhhhhhhhhhh., 4096",   // 14 members, a long tail
    })
    void compactsEachOccupancyPattern(String pattern, int length) throws IOException {
        byte[] original = SaveFiles.withPattern(pattern, length);
        Path save = SaveFiles.write(dir.resolve("save.dat"), original);

        SaveFiles.Run run = SaveFiles.runInProcess(save.toString());

        assertEquals(SaveFiles.fullRunOutput(pattern, save.toRealPath()), run.outText());
        assertEquals("", run.errText());
        assertArrayEquals(SaveFiles.compacted(original, pattern), Files.readAllBytes(save));
        assertArrayEquals(original, Files.readAllBytes(dir.resolve("save.dat.bak")));
    }

    /**
     * Slots 0 and 2 occupied, the others empty, each slot filled with its own
     * byte: the exact bytes of the whole file afterwards.
     */
    @Test
    void slotsZeroAndTwoGiveExactBytes() throws IOException {
        byte[] original = new byte[SaveFiles.MIN_LENGTH];
        Arrays.fill(original, (byte) 0x5A);
        for (int slot = 0; slot < 15; slot++) {
            Arrays.fill(original, SaveFiles.slotStart(slot), SaveFiles.slotStart(slot + 1),
                    (byte) (0x10 * (slot + 1)));
            original[SaveFiles.slotStart(slot) + 58] = 0;
            original[SaveFiles.slotStart(slot) + 59] = 0;
        }
        original[SaveFiles.slotStart(0) + 58] = 0x01;  // slot 0: 01 00
        original[SaveFiles.slotStart(2) + 59] = 0x01;  // slot 2: 00 01
        Path save = SaveFiles.write(dir.resolve("save.dat"), original);

        SaveFiles.Run run = SaveFiles.runInProcess(save.toString());

        // slot1 and slot3 occupied, slot2 empty.
        String lines = run.outText();
        assertTrue(lines.contains("slot1\texists:true" + SaveFiles.NL
                + "slot2\texists:false" + SaveFiles.NL
                + "slot3\texists:true" + SaveFiles.NL), lines);

        byte[] expected = new byte[SaveFiles.MIN_LENGTH];
        Arrays.fill(expected, (byte) 0x5A);
        // slot 0 keeps its own record, slot 1 gets the old slot 2, and slot 2
        // still holds the old slot 2; each first byte is renumbered.
        putSlot(expected, 0, 0x00, 0x10, 0x01, 0x00);
        putSlot(expected, 1, 0x00, 0x30, 0x00, 0x01);
        putSlot(expected, 2, 0x01, 0x30, 0x00, 0x01);
        for (int slot = 3; slot < 15; slot++) {
            putSlot(expected, slot, slot - 1, 0x10 * (slot + 1), 0x00, 0x00);
        }
        expected[1526] = 14;
        expected[1626] = 15;
        assertArrayEquals(expected, Files.readAllBytes(save));
    }

    /** Fills slot i of data: first byte, filler, occupancy low and high. */
    private static void putSlot(byte[] data, int slot, int first, int filler, int low, int high) {
        int start = SaveFiles.slotStart(slot);
        Arrays.fill(data, start, start + 100, (byte) filler);
        data[start] = (byte) first;
        data[start + 58] = (byte) low;
        data[start + 59] = (byte) high;
    }

    /**
     * The bytes outside the member table and the two renumbering bytes past
     * it come out as they went in, checked region by region.
     */
    @Test
    void keepsEveryByteOutsideTheTable() throws IOException {
        byte[] original = SaveFiles.withPattern(".l..h..f......m", 3000);
        Path save = SaveFiles.write(dir.resolve("save.dat"), original);

        SaveFiles.runInProcess(save.toString());

        byte[] after = Files.readAllBytes(save);
        assertEquals(original.length, after.length);
        assertArrayEquals(Arrays.copyOfRange(original, 0, 26), Arrays.copyOfRange(after, 0, 26), "header");
        assertArrayEquals(Arrays.copyOfRange(original, 1527, 1626), Arrays.copyOfRange(after, 1527, 1626),
                "between the renumbering bytes");
        assertArrayEquals(Arrays.copyOfRange(original, 1627, 3000), Arrays.copyOfRange(after, 1627, 3000),
                "tail");
        assertEquals(14, after[1526]);
        assertEquals(15, after[1626]);
    }

    /**
     * The backup is the save file's name plus ".bak" in its folder, holds the
     * file as read, and replaces an older, longer backup completely.
     */
    @Test
    void backupReplacesAnExistingOne() throws IOException {
        byte[] original = SaveFiles.withPattern("l.l.l..........", 1700);
        Path save = SaveFiles.write(dir.resolve("my save.dat"), original);
        byte[] stale = new byte[5000];
        Arrays.fill(stale, (byte) 0x77);
        SaveFiles.write(dir.resolve("my save.dat.bak"), stale);

        SaveFiles.runInProcess(save.toString());

        assertArrayEquals(original, Files.readAllBytes(dir.resolve("my save.dat.bak")));
        Set<String> names = new TreeSet<>();
        try (Stream<Path> list = Files.list(dir)) {
            list.forEach(p -> names.add(p.getFileName().toString()));
        }
        assertEquals(Set.of("my save.dat", "my save.dat.bak"), names);
    }

    /**
     * When the backup cannot be written (a folder stands in its place), the
     * stack trace is printed, main returns and the save file is untouched.
     */
    @Test
    void unwritableBackupLeavesTheSaveFileAlone() throws IOException {
        byte[] original = SaveFiles.withPattern("l.l............", 1627);
        Path save = SaveFiles.write(dir.resolve("save.dat"), original);
        Files.createDirectory(dir.resolve("save.dat.bak"));

        SaveFiles.Run run = SaveFiles.runInProcess(save.toString());

        assertTrue(run.errText().startsWith("java.io.FileNotFoundException: "), run.errText());
        assertTrue(run.outText().contains("バックアップ作成中..."), run.outText());
        assertFalse(run.outText().contains("セーブデータ書き換え中..."), run.outText());
        assertArrayEquals(original, Files.readAllBytes(save));
        assertEquals(SaveFiles.OLD_TIME, Files.getLastModifiedTime(save));
    }

    /**
     * loadMemberData itself refuses a file too short for the renumbering
     * with an IOException, before printing a slot line, so a caller that
     * skips main's length check still cannot end in a half-done run.
     */
    @ParameterizedTest
    @ValueSource(ints = {0, 1485, 1626})
    void loadMemberDataRefusesShortFiles(int length) throws IOException {
        Path save = SaveFiles.write(dir.resolve("short.dat"), new byte[length]);
        java.io.PrintStream oldOut = System.out;
        java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
        try {
            System.setOut(new java.io.PrintStream(out, true));
            IOException e = assertThrows(IOException.class,
                    () -> new Vardemoor().loadMemberData(new File(save.toString())));
            assertTrue(e.getMessage().contains(String.valueOf(length)), e.getMessage());
        } finally {
            System.setOut(oldOut);
        }
        assertEquals(0, out.size(), "printed before refusing: " + out);
    }
}
