import java.io.ByteArrayInputStream;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.lang.reflect.Field;
import java.net.URL;
import java.net.URLConnection;
import java.util.Hashtable;

/**
 * Connection to one in-memory JAR entry, made by MemoryURLStreamHandler.
 * Embedded in Loader and defined by it at run time, like the handler; it may
 * refer only to the platform's classes.
 */
public class MemoryURLConnection extends URLConnection {
    /** The public static field that holds the resource table. */
    private final Field resourcesField;
    /** The entry's bytes once connected; shared with the table, never copied. */
    private byte[] data;

    /** Makes an unconnected connection to the entry that the URL names. */
    MemoryURLConnection(URL url, Field resourcesField) {
        super(url);
        this.resourcesField = resourcesField;
    }

    /** Finds the entry; throws FileNotFoundException when the table lacks it. */
    public void connect() throws IOException {
        if (connected) {
            return;
        }
        data = findEntry();
        if (data == null) {
            throw new FileNotFoundException(url.toString());
        }
        connected = true;
    }

    /** Returns a fresh stream over the entry's bytes. */
    public InputStream getInputStream() throws IOException {
        connect();
        return new ByteArrayInputStream(data);
    }

    /**
     * Answers "content-length" and "content-type" as a file URL would; the
     * platform's getContentLength, getContentLengthLong and getContentType all
     * come here. Returns null for other headers and for a missing entry.
     */
    public String getHeaderField(String name) {
        try {
            connect();
        } catch (IOException e) {
            return null;
        }
        if ("content-length".equalsIgnoreCase(name)) {
            return String.valueOf(data.length);
        }
        if ("content-type".equalsIgnoreCase(name)) {
            return guessContentTypeFromName(url.getFile());
        }
        return null;
    }

    /**
     * Returns the bytes stored under the key that the URL was made for, or
     * null. The URL "file:///" + name stands for the key "/" + name, which is
     * its file part, except where the name begins with "/": the text then
     * begins with "file:////", which the URL parser reads whole as a path
     * (a UNC name), so the file part carries two more slashes in front of
     * the key; no other resource URL has a file part beginning with "////".
     * A "#" in an entry name starts the URL's fragment, so the file part
     * alone would miss such an entry: the file part with its fragment is
     * tried first.
     */
    private byte[] findEntry() throws IOException {
        Hashtable entries;
        try {
            entries = (Hashtable) resourcesField.get(null);
        } catch (IllegalAccessException e) {
            // Cannot happen for a public field of a public class.
            throw new IOException(e.toString());
        }
        String file = url.getFile();
        if (file.startsWith("////")) {
            file = file.substring(2);
        }
        if (url.getRef() != null) {
            Object whole = entries.get(file + "#" + url.getRef());
            if (whole != null) {
                return (byte[]) whole;
            }
        }
        return (byte[]) entries.get(file);
    }
}
