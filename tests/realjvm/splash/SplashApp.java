import java.awt.Color;
import java.awt.Frame;
import java.awt.Graphics2D;
import java.awt.GraphicsEnvironment;
import java.awt.SplashScreen;
import java.io.File;

/**
 * The splash tests' application: says whether it has a splash, draws on it
 * and calls update(), makes the file that the property splashapp.wait names
 * with ".ready" after it, and waits until the file itself exists (while
 * the test takes its screenshot), then
 * opens its first frame and says whether the splash closed. A headless VM
 * has no splash and opens no frame.
 */
public class SplashApp {
    public static void main(String[] args) throws Exception {
        // A headless VM has neither: getSplashScreen() would throw.
        boolean headless = GraphicsEnvironment.isHeadless();
        SplashScreen splash = headless ? null : SplashScreen.getSplashScreen();
        System.out.println(headless ? "headless: no splash"
                                    : "splash: " + (splash == null ? "none" : "shown"));
        if (splash != null) {
            Graphics2D g = splash.createGraphics();
            g.setColor(Color.YELLOW);
            g.fillRect(0, 0, 8, 8);
            splash.update();
            System.out.println("drawn and updated");
        }
        String wait = System.getProperty("splashapp.wait");
        if (wait != null) {
            new File(wait + ".ready").createNewFile();
        }
        long deadline = System.currentTimeMillis() + 30000;
        while (wait != null && !new File(wait).exists() && System.currentTimeMillis() < deadline) {
            Thread.sleep(50);
        }
        if (headless) {
            return;
        }
        Frame frame = new Frame("SplashApp");
        frame.setSize(160, 90);
        frame.setVisible(true);
        // The splash closes once the frame is shown, on the toolkit's thread.
        for (int i = 0; i < 100 && splash != null && splash.isVisible(); i++) {
            Thread.sleep(50);
        }
        System.out.println("after the first frame: "
                + (splash == null ? "none" : splash.isVisible() ? "still shown" : "closed"));
        frame.dispose();
        System.exit(0);
    }
}
