import java.lang.reflect.Field;
import java.net.Proxy;
import java.net.URL;
import java.net.URLConnection;
import java.net.URLStreamHandler;

/**
 * Protocol handler of the "file:///" URLs that Loader.getResource makes for
 * in-memory JAR entries: opening such a URL reads the entry whose key is the
 * URL's file part instead of a file of that name on the local disk.
 *
 * Loader is shipped as a single class file, so this class is not shipped as a
 * file: the build embeds its class-file bytes in Loader, which defines it on
 * first use. It may therefore refer only to the platform's classes and to
 * MemoryURLConnection (embedded and defined the same way), never to Loader.
 */
public class MemoryURLStreamHandler extends URLStreamHandler {
    /**
     * The public static field that holds the resource table (key "/" + entry
     * name to the entry's bytes). The field, not the table, is kept because
     * applications may put a new table there.
     */
    private final Field resourcesField;

    /** Makes a handler that serves the table held by the given static field. */
    public MemoryURLStreamHandler(Field resourcesField) {
        this.resourcesField = resourcesField;
    }

    /** Returns a connection that reads the entry named by the URL's file part. */
    protected URLConnection openConnection(URL url) {
        return new MemoryURLConnection(url, resourcesField);
    }

    /**
     * Returns the same connection as openConnection(URL): reading memory
     * goes through no proxy, as reading a local file does not.
     */
    protected URLConnection openConnection(URL url, Proxy proxy) {
        return openConnection(url);
    }
}
