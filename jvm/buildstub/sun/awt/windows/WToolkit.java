package sun.awt.windows;

import java.awt.Image;
import java.net.URL;

/**
 * Build-time stand-in of the Windows AWT toolkit, which exists only in
 * Windows runtimes. Toolkit is compiled against it and the resulting class
 * file refers to the real class by name; this stand-in is never shipped.
 * It declares exactly what Toolkit uses of the real class.
 */
public class WToolkit {
    /** The real toolkit's constructor. */
    public WToolkit() {
    }

    /** The real toolkit's image lookup by file name. */
    public Image getImage(String name) {
        throw new UnsupportedOperationException("build-time stand-in");
    }

    /** The real toolkit's image lookup by URL. */
    public Image getImage(URL url) {
        throw new UnsupportedOperationException("build-time stand-in");
    }

    /** The real toolkit's image made from encoded bytes (from java.awt.Toolkit). */
    public Image createImage(byte[] data) {
        throw new UnsupportedOperationException("build-time stand-in");
    }
}
