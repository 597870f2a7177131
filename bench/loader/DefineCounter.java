import java.lang.instrument.ClassFileTransformer;
import java.lang.instrument.Instrumentation;
import java.security.ProtectionDomain;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * Java agent that records every class-definition attempt (the VM hands each
 * defineClass call to the transformers before parsing, whether or not the
 * definition then succeeds). The benchmark counts Loader's attempts with it
 * and removes it before timing anything.
 */
public final class DefineCounter implements ClassFileTransformer {
    /** One attempt: the defining loader and the class name (internal form). */
    public record Attempt(ClassLoader loader, String className) {
    }

    private static Instrumentation instrumentation;
    private static final DefineCounter INSTANCE = new DefineCounter();
    private static final List<Attempt> ATTEMPTS = Collections.synchronizedList(new ArrayList<>());

    /** Agent entry point: starts recording. */
    public static void premain(String arguments, Instrumentation given) {
        instrumentation = given;
        given.addTransformer(INSTANCE);
    }

    /** Records the attempt; never changes the class file. */
    @Override
    public byte[] transform(ClassLoader loader, String className, Class<?> redefined,
            ProtectionDomain domain, byte[] classFile) {
        ATTEMPTS.add(new Attempt(loader, className));
        return null;
    }

    /** The attempts recorded so far, and forgets them. */
    public static List<Attempt> drain() {
        synchronized (ATTEMPTS) {
            List<Attempt> copy = new ArrayList<>(ATTEMPTS);
            ATTEMPTS.clear();
            return copy;
        }
    }

    /** Stops recording for good, so that timings carry no agent work. */
    public static void stop() {
        if (instrumentation == null) {
            throw new IllegalStateException("run with -javaagent");
        }
        instrumentation.removeTransformer(INSTANCE);
    }
}
