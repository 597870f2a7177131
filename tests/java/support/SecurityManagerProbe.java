package support;

import java.lang.reflect.Field;
import java.net.NetPermission;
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
 * Child-JVM program of the tests that need a security manager, which holds
 * for the whole VM. Loads a JAR with the built Loader (defined as trusted
 * code, as the launcher's own class, defined without a protection domain,
 * is), then, by mode:
 * <ul>
 * <li>"policy": under a policy that grants the JAR's classes nothing, has a
 * JAR class read its own resource through the URL that getResource gives,
 * and prints that resource's text;</li>
 * <li>"refused": under a security manager that refuses every in-memory URL
 * handler, asks getResource for an entry three times and prints how often
 * the handler was asked for and the URLs given.</li>
 * </ul>
 *
 * Usage: SecurityManagerProbe LOADER_CLASS_FILE MODE
 */
public final class SecurityManagerProbe {
    private SecurityManagerProbe() {
    }

    public static void main(String[] args) throws Throwable {
        Class<?> loader = trustedLoader(Files.readAllBytes(Path.of(args[0])));
        if (args[1].equals("policy")) {
            readOwnResourceUnderAPolicy(loader);
        } else {
            askForRefusedHandler(loader);
        }
    }

    /** Loader defined as trusted code, beside the JDK alone, and initialised. */
    private static Class<?> trustedLoader(byte[] loaderClass) throws ClassNotFoundException {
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
        return Class.forName("Loader", true, isolated);
    }

    @SuppressWarnings("removal") // the launcher may run the VM with a security manager
    private static void readOwnResourceUnderAPolicy(Class<?> loader) throws Throwable {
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

    /** Refusals of an in-memory URL handler so far. */
    private static int refusals;

    @SuppressWarnings("removal") // the launcher may run the VM with a security manager
    private static void askForRefusedHandler(Class<?> loader) throws Throwable {
        byte[] jar = new JarImage().manifest("java.lang.Object").entry("app/data.txt", "in memory").build();
        System.setSecurityManager(new SecurityManager() {
            @Override
            public void checkPermission(Permission permission) {
                if (permission instanceof NetPermission && permission.getName().equals("specifyStreamHandler")) {
                    refusals++;
                    throw new SecurityException("no stream handlers here");
                }
            }

            @Override
            public void checkPermission(Permission permission, Object context) {
                checkPermission(permission);
            }
        });

        loader.getMethod("load", byte[].class).invoke(null, (Object) jar);
        System.out.println("refusals after load: " + refusals);
        ClassLoader instance = jarLoader(loader);
        for (int i = 0; i < 3; i++) {
            System.out.println("url: " + instance.getResource("app/data.txt"));
        }
        System.out.println("refusals after three lookups: " + refusals);
    }

    /** The private static instance into which load defines the JAR's classes. */
    private static ClassLoader jarLoader(Class<?> loader) throws ReflectiveOperationException {
        Field field = loader.getDeclaredField("loader");
        field.setAccessible(true);
        return (ClassLoader) field.get(null);
    }
}
