package traits;

/** The application's own default handler of uncaught exceptions. */
class Handler implements Thread.UncaughtExceptionHandler {
    public void uncaughtException(Thread thread, Throwable thrown) {
        System.err.println("own handler: thread " + thread.getName() + ": " + thrown);
    }
}
