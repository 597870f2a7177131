import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;
import java.util.jar.Manifest;

/**
 * Says for each JAR named on the command line whether the launcher's Loader
 * can start it, reading it as Loader.load does: a JarInputStream over the
 * JAR's bytes, the manifest asked for first, then every entry read whole.
 * "main CLASS" when all of that goes through and the manifest's Main-Class
 * names a class entry (the entry name without ".class", '/' read as '.'),
 * else "refused" with the reason.
 */
public class JarVerdict {
    public static void main(String[] args) throws Exception {
        for (String path : args) {
            System.out.println(verdict(Files.readAllBytes(Paths.get(path))));
        }
    }

    static String verdict(byte[] jar) {
        try (JarInputStream in = new JarInputStream(new ByteArrayInputStream(jar))) {
            Manifest manifest = in.getManifest();
            String main = manifest == null ? null : manifest.getMainAttributes().getValue("Main-Class");
            boolean found = false;
            JarEntry entry;
            while ((entry = in.getNextJarEntry()) != null) {
                String name = entry.getName();
                readWhole(in);
                if (name.toLowerCase().endsWith(".class")
                        && name.substring(0, name.length() - 6).replace('/', '.').equals(main)) {
                    found = true;
                }
            }
            if (main == null) {
                return "refused: no Main-Class";
            }
            return found ? "main " + main : "refused: no class " + main;
        } catch (Throwable e) {
            return "refused: " + e;
        }
    }

    /** Reads the current entry as Loader.getResourceData does. */
    static byte[] readWhole(JarInputStream in) throws Exception {
        ByteArrayOutputStream collected = new ByteArrayOutputStream();
        byte[] buffer = new byte[8192];
        while (in.available() > 0) {
            int count = in.read(buffer);
            if (count > 0) {
                collected.write(buffer, 0, count);
            }
        }
        return collected.toByteArray();
    }
}
