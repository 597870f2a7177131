package traits;

/** A non-daemon thread that outlives main: the VM ends only after it. */
class Late implements Runnable {
    public void run() {
        try {
            Thread.sleep(300);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        System.out.println("late thread ended after main");
    }
}
