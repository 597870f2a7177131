package support;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static support.ClassFiles.assertFormat46;
import static support.ClassFiles.isJdkClass;
import static support.ClassFiles.parse;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.Test;
import support.ClassFiles.ClassFile;

/**
 * The LOADER class file: format 46.0, the plain name Loader, and no class of
 * its own beyond the one file (the launcher defines exactly one class from it).
 */
class LoaderClassFileTest {
    @Test
    void loaderIsFormat46NamedLoaderAndNeedsNoOtherClassOfItsOwn() throws IOException {
        ClassFile loader = parse(SupportFixture.loaderClassFile());
        assertFormat46(loader);
        assertEquals("Loader", loader.name());
        assertEquals("java/lang/ClassLoader", loader.superName());
        for (String referenced : loader.referencedClasses()) {
            assertTrue(referenced.equals("Loader") || isJdkClass(referenced), "refers to " + referenced);
        }
    }

    @Test
    void classFilesEmbeddedInLoaderAreFormat46AndNeedOnlyTheJdkAndEachOther() throws IOException {
        List<ClassFile> embedded = new ArrayList<>();
        for (String constant : parse(SupportFixture.loaderClassFile()).strings()) {
            if (constant.startsWith("\u00ca\u00fe\u00ba\u00be")) {
                embedded.add(parse(constant.getBytes(StandardCharsets.ISO_8859_1)));
            }
        }
        assertEquals(2, embedded.size(), "the URL handler and its connection");
        Set<String> names = new TreeSet<>();
        embedded.forEach(file -> names.add(file.name()));
        for (ClassFile file : embedded) {
            assertFormat46(file);
            assertFalse(file.name().contains("$"));
            for (String referenced : file.referencedClasses()) {
                assertTrue(names.contains(referenced) || isJdkClass(referenced),
                        file.name() + " refers to " + referenced);
            }
        }
    }
}
