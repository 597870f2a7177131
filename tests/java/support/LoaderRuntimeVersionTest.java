package support;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import support.SupportFixture.FreshLoader;

/** Loader.getRuntimeVersion: the first three ASCII digits of java.runtime.version. */
class LoaderRuntimeVersionTest {
    private static final String PROPERTY = "java.runtime.version";
    private String saved;

    @BeforeEach
    void saveProperty() {
        saved = System.getProperty(PROPERTY);
    }

    @AfterEach
    void restoreProperty() {
        System.setProperty(PROPERTY, saved);
    }

    static Stream<Arguments> versions() {
        return Stream.of(
                Arguments.of("1.6.0_03-b05", 160),
                Arguments.of("1.4.2_13-b06", 142),
                Arguments.of("1.5.0_11-b03", 150),
                Arguments.of("11.0.2+9", 110),
                Arguments.of("17.0.21.1+2-1-deb12u1-Debian", 170),
                Arguments.of("007", 7),
                Arguments.of("\u0661\u0662\u0663 1.8.0", 180), // Arabic-Indic digits are dropped
                Arguments.of("12", 0),
                Arguments.of("", 0),
                Arguments.of("no digits", 0),
                Arguments.of(null, 0));
    }

    @ParameterizedTest(name = "\"{0}\" gives {1}")
    @MethodSource("versions")
    void firstThreeDigitsOfTheRuntimeVersion(String value, int expected) throws Throwable {
        if (value == null) {
            System.clearProperty(PROPERTY);
        } else {
            System.setProperty(PROPERTY, value);
        }
        assertEquals(expected, FreshLoader.create().runtimeVersion());
    }
}
