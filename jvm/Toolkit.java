import java.awt.Image;
import java.net.URL;

/**
 * The process's AWT toolkit (named by -Dawt.toolkit=Toolkit): the Windows
 * toolkit, except that an image whose URL has a key of Loader.resources as
 * its file part is made from the stored bytes instead of being fetched.
 *
 * Shipped as this single class file, defined before Loader: Loader is only
 * resolved inside getImage(URL), long after both are defined.
 */
public class Toolkit extends sun.awt.windows.WToolkit {
    /** Makes the toolkit; all set-up is the Windows toolkit's. */
    public Toolkit() {
        super();
    }

    /** Prints a trace line, then loads the image from the file system. */
    public Image getImage(String name) {
        System.out.println("Toolkit.getImage(String " + name + ")");
        return super.getImage(name);
    }

    /**
     * Makes the image from Loader.resources when the URL's file part is a key
     * there (scheme and host are not looked at); otherwise asks the Windows
     * toolkit.
     */
    public Image getImage(URL url) {
        String file = url.getFile();
        // The table holds no null values, so get answers containsKey too.
        byte[] data = (byte[]) Loader.resources.get(file);
        if (data != null) {
            return super.createImage(data);
        }
        return super.getImage(url);
    }
}
