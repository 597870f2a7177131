import java.awt.event.ActionEvent;
import java.awt.event.ActionListener;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;

import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.SwingUtilities;
import javax.swing.Timer;

/**
 * A windowed program for the tests: opens a window, closes it on a timer
 * (started once the window is open; milliseconds as the first argument)
 * and ends as a Swing program ends, when its last window is gone (the
 * launcher's DestroyJavaVM waits for that). It says on standard output
 * when the window has opened and when it has closed.
 */
public class WindowedApp {
    public static void main(String[] args) {
        final int millis = args.length > 0 ? Integer.parseInt(args[0]) : 1500;
        SwingUtilities.invokeLater(new Runnable() {
            public void run() {
                final JFrame frame = new JFrame("Windowed test program");
                frame.getContentPane().add(new JLabel("Closes itself in " + millis + " ms"));
                frame.setSize(320, 120);
                final Timer timer = new Timer(millis, new ActionListener() {
                    public void actionPerformed(ActionEvent e) {
                        frame.dispose();
                    }
                });
                timer.setRepeats(false);
                frame.addWindowListener(new WindowAdapter() {
                    public void windowOpened(WindowEvent e) {
                        System.out.println("window opened");
                        timer.start();
                    }

                    public void windowClosed(WindowEvent e) {
                        System.out.println("window closed");
                    }
                });
                frame.setVisible(true);
            }
        });
    }
}
