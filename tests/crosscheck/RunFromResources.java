import java.lang.reflect.Method;
import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * Does on JDK 17 what the launcher does in the VM: defines Loader from the
 * class-file bytes given, in a class loader of its own that sees nothing of
 * this test's class path, hands the JAR bytes to Loader.load and calls the
 * returned class's main with the remaining arguments.
 *
 * Usage: RunFromResources LOADER_FILE JAR_FILE ARG...
 */
public final class RunFromResources {
    /** A loader that defines one class from given bytes. */
    static final class ByteLoader extends ClassLoader {
        ByteLoader() {
            super(ClassLoader.getPlatformClassLoader());
        }

        Class<?> define(String name, byte[] bytes) {
            return defineClass(name, bytes, 0, bytes.length);
        }
    }

    public static void main(String[] args) throws Exception {
        byte[] loaderBytes = Files.readAllBytes(Paths.get(args[0]));
        byte[] jar = Files.readAllBytes(Paths.get(args[1]));
        String[] appArgs = new String[args.length - 2];
        System.arraycopy(args, 2, appArgs, 0, appArgs.length);

        Class<?> loader = new ByteLoader().define("Loader", loaderBytes);
        Method load = loader.getMethod("load", byte[].class);
        Class<?> mainClass = (Class<?>) load.invoke(null, (Object) jar);
        if (mainClass.getClassLoader() == RunFromResources.class.getClassLoader())
            throw new AssertionError("main class came from the test's class path");
        Method main = mainClass.getMethod("main", String[].class);
        main.invoke(null, (Object) appArgs);
    }
}
