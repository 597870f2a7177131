package support;

import java.nio.file.Files;
import java.nio.file.Path;
import java.security.AllPermission;
import java.security.CodeSource;
import java.security.Permission;
import java.security.Permissions;
import java.security.Policy;
import java.security.ProtectionDomain;
import java.security.cert.Certificate;
import java.util.Map;
import support.SupportFixture.JarImage;

/**
 * Child-JVM program of a test: loads a JAR with the built Loader under a
 * security manager whose policy trusts Loader (as the launcher's own class,
 * defined without a protection domain, is trusted) but grants the JAR's
 * classes nothing, then has a JAR class read its own resource through the
 * URL that getResource gives. Prints that resource's text.
 *
 * Usage: SecurityManagerProbe LOADER_CLASS_FILE
 */
public final class SecurityManagerProbe {
    private SecurityManagerProbe() {
    }

    @SuppressWarnings("removal") // the launcher may run the VM with a security manager
    public static void main(String[] args) throws Throwable {
        byte[] loaderClass = Files.readAllBytes(Path.of(args[0]));
        Map<String, byte[]> classes = SupportFixture.compile("app.Reader", "package app;\n"
                + "public class Reader {\n"
                + "  public static String read() throws Exception {\n"
                + "    try (java.io.InputStream in = Reader.class.getResource(\"data.txt\").openStream()) {\n"
                + "      return new java.util.Scanner(in, \"UTF-8\").useDelimiter(\"\\\\A\").next();\n"
                + "    }\n"
                + "  }\n"
                + "}\n");
        byte[] jar = new JarImage().manifest("app.Reader").classEntry(classes, "app.Reader")
                .entry("app/data.txt", "read from memory").build();

        Permissions all = new Permissions();
        all.add(new AllPermission());
        ProtectionDomain trusted = new ProtectionDomain(new CodeSource(null, (Certificate[]) null), all);
        ClassLoader isolated = new ClassLoader(ClassLoader.getPlatformClassLoader()) {
            @Override
            protected Class<?> findClass(String name) throws ClassNotFoundException {
                if (!name.equals("Loader")) {
                    throw new ClassNotFoundException(name);
                }
                return defineClass(name, loaderClass, 0, loaderClass.length, trusted);
            }
        };
        Class<?> loader = Class.forName("Loader", true, isolated);

        Policy.setPolicy(new Policy() {
            @Override
            public boolean implies(ProtectionDomain domain, Permission permission) {
                // Code with a location (this program, the JDK) is trusted; the
                // JAR's classes, defined from memory, have none.
                return domain.getCodeSource() != null && domain.getCodeSource().getLocation() != null;
            }
        });
        System.setSecurityManager(new SecurityManager());

        Class<?> reader = (Class<?>) loader.getMethod("load", byte[].class).invoke(null, (Object) jar);
        System.out.println(reader.getMethod("read").invoke(null));
    }
}
