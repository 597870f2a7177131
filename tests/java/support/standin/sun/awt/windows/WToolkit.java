package sun.awt.windows;

import java.awt.Dialog;
import java.awt.Dimension;
import java.awt.EventQueue;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Frame;
import java.awt.Image;
import java.awt.PrintJob;
import java.awt.Toolkit;
import java.awt.datatransfer.Clipboard;
import java.awt.font.TextAttribute;
import java.awt.im.InputMethodHighlight;
import java.awt.image.BufferedImage;
import java.awt.image.ColorModel;
import java.awt.image.ImageObserver;
import java.awt.image.ImageProducer;
import java.net.URL;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.Properties;

/**
 * Test-only stand-in of the Windows AWT toolkit. The base operations that
 * Toolkit relies on record that they answered, with what argument, and what
 * they returned; every other operation is unsupported. Each test defines
 * this class afresh, so the records are the test's own.
 */
public class WToolkit extends Toolkit {
    /** One line per base operation that answered, e.g. "getImage(URL)". */
    public static final List<String> CALLS = Collections.synchronizedList(new ArrayList<>());
    /** The argument of the last recorded call. */
    public static volatile Object lastArgument;
    /** The image that the last recorded call returned. */
    public static volatile Image lastResult;

    public WToolkit() {
        CALLS.add("WToolkit()");
    }

    private static Image answer(String call, Object argument) {
        CALLS.add(call);
        lastArgument = argument;
        lastResult = new BufferedImage(1, 1, BufferedImage.TYPE_INT_RGB);
        return lastResult;
    }

    @Override
    public Image getImage(String filename) {
        return answer("getImage(String)", filename);
    }

    @Override
    public Image getImage(URL url) {
        return answer("getImage(URL)", url);
    }

    @Override
    public Image createImage(byte[] data) {
        return answer("createImage(byte[])", data);
    }

    private static UnsupportedOperationException unsupported() {
        return new UnsupportedOperationException("not part of the stand-in");
    }

    @Override
    public Dimension getScreenSize() {
        throw unsupported();
    }

    @Override
    public int getScreenResolution() {
        throw unsupported();
    }

    @Override
    public ColorModel getColorModel() {
        throw unsupported();
    }

    @Override
    @SuppressWarnings("deprecation")
    public String[] getFontList() {
        throw unsupported();
    }

    @Override
    @SuppressWarnings("deprecation")
    public FontMetrics getFontMetrics(Font font) {
        throw unsupported();
    }

    @Override
    public void sync() {
        throw unsupported();
    }

    @Override
    public Image createImage(String filename) {
        throw unsupported();
    }

    @Override
    public Image createImage(URL url) {
        throw unsupported();
    }

    @Override
    public boolean prepareImage(Image image, int width, int height, ImageObserver observer) {
        throw unsupported();
    }

    @Override
    public int checkImage(Image image, int width, int height, ImageObserver observer) {
        throw unsupported();
    }

    @Override
    public Image createImage(ImageProducer producer) {
        throw unsupported();
    }

    @Override
    public Image createImage(byte[] data, int offset, int length) {
        throw unsupported();
    }

    @Override
    public PrintJob getPrintJob(Frame frame, String title, Properties properties) {
        throw unsupported();
    }

    @Override
    public void beep() {
        throw unsupported();
    }

    @Override
    public Clipboard getSystemClipboard() {
        throw unsupported();
    }

    @Override
    protected EventQueue getSystemEventQueueImpl() {
        throw unsupported();
    }

    @Override
    public boolean isModalityTypeSupported(Dialog.ModalityType type) {
        throw unsupported();
    }

    @Override
    public boolean isModalExclusionTypeSupported(Dialog.ModalExclusionType type) {
        throw unsupported();
    }

    @Override
    public Map<TextAttribute, ?> mapInputMethodHighlight(InputMethodHighlight highlight) {
        throw unsupported();
    }
}
