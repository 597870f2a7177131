import java.io.ByteArrayInputStream;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;
import java.util.jar.Manifest;

/**
 * Says for each JAR named on the command line what the launcher's Loader
 * would find in it: "main CLASS" when JarInputStream reads a manifest whose
 * Main-Class names a class entry of the JAR (the entry name without
 * ".class", '/' read as '.'), else "refused" with the reason.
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
            if (main == null) {
                return "refused: no Main-Class";
            }
            JarEntry entry;
            while ((entry = in.getNextJarEntry()) != null) {
                String name = entry.getName();
                if (name.toLowerCase().endsWith(".class")
                        && name.substring(0, name.length() - 6).replace('/', '.').equals(main)) {
                    return "main " + main;
                }
            }
            return "refused: no class " + main;
        } catch (Exception e) {
            return "refused: " + e;
        }
    }
}
