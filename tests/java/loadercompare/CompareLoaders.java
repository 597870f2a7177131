import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.TimeUnit;
import java.util.jar.Attributes;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;
import java.util.jar.JarOutputStream;
import java.util.jar.Manifest;
import java.util.stream.Stream;

/**
 * Loads JARs through two builds of Loader, the reference (the define passes
 * in JAR order, as they were before the pending classes were ordered) and
 * the current one, each in a process of its own (LoadOne), and compares what
 * the two runs leave behind byte for byte: standard output, standard error,
 * the result file and the exit status.
 *
 * A JAR whose manifest names no main class (most libraries) is loaded as a
 * copy whose first entry is its manifest with "Main-Class" added: the first
 * class entry in JAR order outside META-INF/ that is not a module-info or
 * package-info. Everything else is copied in order, byte for byte.
 *
 * Prints one line per JAR and a summary; exits with 1 when any JAR differs
 * or could not be compared. Differing outputs are kept under WORK/differences.
 *
 * Usage: CompareLoaders REFERENCE_DIR CURRENT_DIR LOADONE_DIR WORK JAR...
 * (each *_DIR holds a Loader.class; LOADONE_DIR holds LoadOne.class)
 */
public final class CompareLoaders {
    /** Longest run of one child process. */
    private static final long CHILD_SECONDS = 300;

    private CompareLoaders() {
    }

    /** What one child run left behind. */
    private record Run(byte[] stdout, byte[] stderr, byte[] result, int exitStatus) {
        boolean sameAs(Run other) {
            return differencesFrom(other).isEmpty();
        }

        List<String> differencesFrom(Run other) {
            List<String> parts = new ArrayList<>();
            if (!Arrays.equals(stdout, other.stdout)) {
                parts.add("stdout");
            }
            if (!Arrays.equals(stderr, other.stderr)) {
                parts.add("stderr");
            }
            if (!Arrays.equals(result, other.result)) {
                parts.add("result");
            }
            if (exitStatus != other.exitStatus) {
                parts.add("exit status " + other.exitStatus + " / " + exitStatus);
            }
            return parts;
        }

        /** The first line of the result: how load ended. */
        String outcome() {
            if (result == null) {
                return "no result (exit status " + exitStatus + ")";
            }
            String text = new String(result, StandardCharsets.UTF_8);
            int end = text.indexOf('\n');
            return end < 0 ? text : text.substring(0, end);
        }

        long reportedClasses() {
            return new String(stderr, StandardCharsets.UTF_8).lines()
                    .filter(line -> line.startsWith("NoClassDefFoundError: ")).count();
        }
    }

    public static void main(String[] args) throws Exception {
        Path reference = Path.of(args[0]);
        Path current = Path.of(args[1]);
        Path loadOne = Path.of(args[2]);
        Path work = Path.of(args[3]);
        Files.createDirectories(work);
        deleteTree(work.resolve("differences")); // left by an earlier run
        Set<Path> jars = new LinkedHashSet<>();
        for (int i = 4; i < args.length; i++) {
            jars.add(Path.of(args[i]).toRealPath()); // links to one file count once
        }

        int equal = 0;
        int differ = 0;
        int failed = 0;
        int withManifestAdded = 0;
        int number = 0;
        for (Path jar : jars) {
            number++;
            String label = jar.getFileName().toString();
            Path prepared = work.resolve(number + "-" + label);
            try {
                byte[] image = Files.readAllBytes(jar);
                byte[] withMain = withMainClass(image);
                if (withMain != image) {
                    withManifestAdded++;
                }
                Files.write(prepared, withMain);
                Run before = run(reference, loadOne, prepared, work.resolve(number + ".reference"));
                Run after = run(current, loadOne, prepared, work.resolve(number + ".current"));
                String summary = before.outcome()
                        + (before.reportedClasses() > 0 ? "; report of " + before.reportedClasses() + " classes" : "");
                if (before.sameAs(after)) {
                    equal++;
                    System.out.printf("equal   %s: %s%n", label, summary);
                } else {
                    differ++;
                    keep(work.resolve("differences").resolve(number + "-" + label), before, after);
                    System.out.printf("DIFFER  %s: %s; differs in %s%n", label, summary,
                            String.join(", ", after.differencesFrom(before)));
                }
            } catch (IOException | InterruptedException | RuntimeException e) {
                failed++;
                System.out.printf("FAILED  %s: could not compare: %s%n", label, e);
            } finally {
                Files.deleteIfExists(prepared);
            }
        }
        System.out.printf("%n%d JARs (%d with a manifest added): %d equal, %d differ, %d could not be compared%n",
                jars.size(), withManifestAdded, equal, differ, failed);
        System.out.printf("%d passed, %d failed%n", equal, differ + failed);
        System.exit(differ + failed == 0 ? 0 : 1);
    }

    /** Runs LoadOne with the Loader of the given folder; keeps its outputs in memory. */
    private static Run run(Path loaderDir, Path loadOne, Path jar, Path base)
            throws IOException, InterruptedException {
        Path out = Path.of(base + ".out");
        Path err = Path.of(base + ".err");
        Path result = Path.of(base + ".result");
        Files.deleteIfExists(result);
        String javaCommand = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        Process child = new ProcessBuilder(javaCommand, "-Djava.awt.headless=true",
                "-cp", loaderDir + File.pathSeparator + loadOne,
                "LoadOne", jar.toString(), result.toString())
                .redirectOutput(out.toFile()).redirectError(err.toFile())
                .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null")))
                .start();
        if (!child.waitFor(CHILD_SECONDS, TimeUnit.SECONDS)) {
            child.destroyForcibly().waitFor();
            throw new IOException("still running after " + CHILD_SECONDS + " s with " + loaderDir);
        }
        try {
            return new Run(Files.readAllBytes(out), Files.readAllBytes(err),
                    Files.exists(result) ? Files.readAllBytes(result) : null, child.exitValue());
        } finally {
            Files.deleteIfExists(out);
            Files.deleteIfExists(err);
            Files.deleteIfExists(result);
        }
    }

    /** Deletes a folder and everything in it, if it exists. */
    private static void deleteTree(Path folder) throws IOException {
        if (!Files.exists(folder)) {
            return;
        }
        try (Stream<Path> paths = Files.walk(folder)) {
            for (Path path : (Iterable<Path>) paths.sorted(Comparator.reverseOrder())::iterator) {
                Files.delete(path);
            }
        }
    }

    /** Writes both runs' outputs for a look at the difference. */
    private static void keep(Path folder, Run before, Run after) throws IOException {
        Files.createDirectories(folder);
        String[] names = {"stdout", "stderr", "result"};
        Run[] runs = {before, after};
        String[] sides = {"reference", "current"};
        for (int side = 0; side < 2; side++) {
            byte[][] parts = {runs[side].stdout(), runs[side].stderr(), runs[side].result()};
            for (int i = 0; i < names.length; i++) {
                if (parts[i] != null) {
                    Files.write(folder.resolve(sides[side] + "." + names[i]), parts[i]);
                }
            }
        }
    }

    /**
     * The image itself when its manifest (as JarInputStream finds it) names a
     * main class, or when it holds no class to name; otherwise a copy with
     * the manifest first, naming the first class entry outside META-INF/
     * that is not a module-info or package-info.
     */
    private static byte[] withMainClass(byte[] image) throws IOException {
        Manifest manifest;
        String mainClass = null;
        try (JarInputStream in = new JarInputStream(new ByteArrayInputStream(image))) {
            manifest = in.getManifest();
            if (manifest != null && manifest.getMainAttributes().getValue("Main-Class") != null) {
                return image;
            }
            JarEntry entry;
            while (mainClass == null && (entry = in.getNextJarEntry()) != null) {
                String name = entry.getName();
                String simple = name.substring(name.lastIndexOf('/') + 1);
                if (name.endsWith(".class") && !name.startsWith("META-INF/")
                        && !simple.equals("module-info.class") && !simple.equals("package-info.class")) {
                    mainClass = name.substring(0, name.length() - 6).replace('/', '.');
                }
            }
        }
        if (mainClass == null) {
            return image;
        }
        Manifest added = manifest == null ? new Manifest() : new Manifest(manifest);
        added.getMainAttributes().putIfAbsent(Attributes.Name.MANIFEST_VERSION, "1.0");
        added.getMainAttributes().put(Attributes.Name.MAIN_CLASS, mainClass);

        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        // Read without verifying signatures: the copy is written entry by
        // entry, and the manifest it had goes in front.
        try (JarInputStream in = new JarInputStream(new ByteArrayInputStream(image), false);
                JarOutputStream out = new JarOutputStream(bytes, added)) {
            JarEntry entry;
            while ((entry = in.getNextJarEntry()) != null) {
                if (entry.getName().equalsIgnoreCase("META-INF/MANIFEST.MF")) {
                    continue;
                }
                out.putNextEntry(new JarEntry(entry.getName()));
                in.transferTo(out);
                out.closeEntry();
            }
        }
        return bytes.toByteArray();
    }
}
