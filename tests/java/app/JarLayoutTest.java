import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.jar.Attributes;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;
import java.util.jar.Manifest;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipInputStream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The built JAR holds exactly the manifest and the class, as the launcher's loader expects them. */
class JarLayoutTest {

    private static final String MANIFEST_NAME = "META-INF/MANIFEST.MF";
    private static final String CLASS_NAME = "Tomelin_g/Vardemoor.class";
    private static final String MANIFEST_TEXT =
            "Manifest-Version: 1.0\r\nMain-Class: Tomelin_g.Vardemoor\r\n\r\n";

    @TempDir
    Path dir;

    /**
     * Read in stored order, the archive has the manifest, byte for byte,
     * then the compiled class, and nothing else; the central directory agrees.
     */
    @Test
    void holdsTheManifestThenTheClassAndNothingElse() throws IOException {
        byte[] jar = Files.readAllBytes(SaveFiles.appJar());
        byte[] compiledClass = Files.readAllBytes(SaveFiles.requiredPath("vardemoor.class"));

        List<String> names = new ArrayList<>();
        List<byte[]> contents = new ArrayList<>();
        try (ZipInputStream zip = new ZipInputStream(new ByteArrayInputStream(jar))) {
            for (ZipEntry e = zip.getNextEntry(); e != null; e = zip.getNextEntry()) {
                names.add(e.getName());
                contents.add(zip.readAllBytes());
                assertTrue(e.getExtra() == null || e.getExtra().length == 0, "extra field on " + e.getName());
            }
        }
        assertEquals(List.of(MANIFEST_NAME, CLASS_NAME), names);
        assertArrayEquals(MANIFEST_TEXT.getBytes(StandardCharsets.US_ASCII), contents.get(0),
                new String(contents.get(0), StandardCharsets.ISO_8859_1));
        assertArrayEquals(compiledClass, contents.get(1));

        // Class-file format 49.0: minor version 0, major version 49 after the magic.
        byte[] header = contents.get(1);
        assertEquals(0xCAFEBABE, readInt(header, 0));
        assertEquals(0, readShort(header, 4), "minor version");
        assertEquals(49, readShort(header, 6), "major version");

        try (ZipFile zip = new ZipFile(SaveFiles.appJar().toFile())) {
            List<String> central = new ArrayList<>();
            for (ZipEntry e : Collections.list(zip.entries())) {
                central.add(e.getName());
            }
            assertEquals(List.of(MANIFEST_NAME, CLASS_NAME), central);
        }
    }

    /**
     * JarInputStream, which the launcher's loader reads the image with, takes
     * the manifest itself and hands out the class entry alone.
     */
    @Test
    void jarReaderTakesTheManifestAndHandsOutOnlyTheClass() throws IOException {
        byte[] jar = Files.readAllBytes(SaveFiles.appJar());
        try (JarInputStream reader = new JarInputStream(new ByteArrayInputStream(jar))) {
            Manifest manifest = reader.getManifest();
            assertNotNull(manifest);
            Attributes main = manifest.getMainAttributes();
            assertEquals("Tomelin_g.Vardemoor", main.getValue("Main-Class"));
            assertEquals("1.0", main.getValue("Manifest-Version"));
            assertEquals(2, main.size(), main.toString());
            assertTrue(manifest.getEntries().isEmpty());

            JarEntry first = reader.getNextJarEntry();
            assertNotNull(first);
            assertEquals(CLASS_NAME, first.getName());
            assertNull(reader.getNextJarEntry());
        }
    }

    /**
     * The JAR writer gives the same bytes in another time zone, so the
     * build is reproducible: the build's JAR is rebuilt here and compared.
     */
    @Test
    void jarWriterIsReproducible() throws Exception {
        Path rebuilt = dir.resolve("again.jar");
        ProcessBuilder builder = new ProcessBuilder(
                Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-Duser.timezone=Pacific/Kiritimati",
                "-cp", SaveFiles.requiredPath("vardemoor.tools").toString(),
                "JarWriter", rebuilt.toString(),
                SaveFiles.requiredPath("vardemoor.manifest").toString(),
                CLASS_NAME, SaveFiles.requiredPath("vardemoor.class").toString())
                .redirectErrorStream(true)
                .redirectOutput(dir.resolve("writer.log").toFile());
        builder.environment().put("TZ", "Pacific/Kiritimati");
        Process process = builder.start();
        assertTrue(process.waitFor(60, TimeUnit.SECONDS), "JarWriter did not end");
        assertEquals(0, process.exitValue(), Files.readString(dir.resolve("writer.log")));

        assertArrayEquals(Files.readAllBytes(SaveFiles.appJar()), Files.readAllBytes(rebuilt));
    }

    /** Big-endian unsigned 16-bit value at offset. */
    private static int readShort(byte[] b, int offset) {
        return ((b[offset] & 0xFF) << 8) | (b[offset + 1] & 0xFF);
    }

    /** Big-endian 32-bit value at offset. */
    private static int readInt(byte[] b, int offset) {
        return (readShort(b, offset) << 16) | readShort(b, offset + 2);
    }
}
