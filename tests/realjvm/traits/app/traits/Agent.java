package traits;

import java.lang.instrument.Instrumentation;

/** Named by Launcher-Agent-Class: java -jar starts it before main. */
public class Agent {
    static volatile boolean ran;

    public static void agentmain(String options, Instrumentation instrumentation) {
        ran = true;
        System.out.println("agent: redefine supported "
                           + instrumentation.isRedefineClassesSupported());
    }
}
