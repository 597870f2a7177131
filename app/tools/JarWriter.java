import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.time.LocalDateTime;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

/**
 * Build-time tool that writes a JAR with exactly the given content:
 * "META-INF/MANIFEST.MF" first, then the named entries in argument order,
 * with no directory entries, no extra fields and one fixed entry time, so
 * the same inputs always give the same bytes.
 *
 * Usage: JarWriter <output.jar> <manifest> [<entry name> <file>]...
 *
 * The manifest file is taken line by line; each line is written ended by
 * CR LF, followed by the empty line that closes the main section, whatever
 * line ends the file itself has.
 */
public class JarWriter {

    /**
     * Entry time of every entry, 1980-02-01 00:00, the usual fixed time of
     * reproducible archives: a month past the start of the ZIP (DOS) time
     * range, so no reader's time-zone shift takes it before 1980.
     */
    private static final LocalDateTime ENTRY_TIME = LocalDateTime.of(1980, 2, 1, 0, 0, 0);

    /** Writes the JAR named by the arguments; exits with status 2 on a usage error. */
    public static void main(String[] args) throws IOException {
        if (args.length < 2 || args.length % 2 != 0) {
            System.err.println("usage: JarWriter <output.jar> <manifest> [<entry name> <file>]...");
            System.exit(2);
        }
        Path output = Paths.get(args[0]);
        byte[] manifest = manifestBytes(new String(Files.readAllBytes(Paths.get(args[1])),
                StandardCharsets.UTF_8));

        // Write beside the target and move it in at the end, so a failed run
        // never leaves a half-written JAR that looks up to date.
        Path partial = output.resolveSibling(output.getFileName() + ".partial");
        try (OutputStream file = Files.newOutputStream(partial);
             ZipOutputStream zip = new ZipOutputStream(file, StandardCharsets.UTF_8)) {
            putEntry(zip, "META-INF/MANIFEST.MF", manifest);
            for (int i = 2; i < args.length; i += 2) {
                putEntry(zip, args[i], Files.readAllBytes(Paths.get(args[i + 1])));
            }
        }
        Files.move(partial, output, StandardCopyOption.REPLACE_EXISTING);
    }

    /** Returns the manifest text with every line ended by CR LF and one closing empty line. */
    static byte[] manifestBytes(String text) {
        String[] lines = text.split("\r\n|\r|\n");
        StringBuilder out = new StringBuilder();
        for (String line : lines) {
            if (line.isEmpty()) {
                // Only the closing empty line may be empty; it is added below.
                throw new IllegalArgumentException("manifest has an empty line before its end");
            }
            out.append(line).append("\r\n");
        }
        out.append("\r\n");
        return out.toString().getBytes(StandardCharsets.UTF_8);
    }

    /** Adds one deflated entry with the fixed entry time. */
    private static void putEntry(ZipOutputStream zip, String name, byte[] content) throws IOException {
        if (name.endsWith("/")) {
            throw new IllegalArgumentException("directory entries are not written: " + name);
        }
        ZipEntry entry = new ZipEntry(name);
        // setTimeLocal stores the DOS time as given: no time-zone conversion
        // and, within 1980 to 2107, no extended-timestamp extra field.
        entry.setTimeLocal(ENTRY_TIME);
        zip.putNextEntry(entry);
        zip.write(content);
        zip.closeEntry();
    }

    /** Not instantiated. */
    private JarWriter() {
    }
}
