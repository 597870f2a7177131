package support;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.ByteArrayInputStream;
import java.io.DataInputStream;
import java.io.IOException;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;

/** Reads what the class-file tests check: format version, names, constants. */
final class ClassFiles {
    private ClassFiles() {
    }

    /** What a test needs of a class file: version, names and string constants. */
    record ClassFile(int major, int minor, String name, String superName,
            Set<String> referencedClasses, List<String> strings) {
    }

    /** Reads the header and constant pool of a class file. */
    static ClassFile parse(byte[] bytes) throws IOException {
        DataInputStream in = new DataInputStream(new ByteArrayInputStream(bytes));
        assertEquals(0xCAFEBABE, in.readInt(), "magic");
        int minor = in.readUnsignedShort();
        int major = in.readUnsignedShort();
        int count = in.readUnsignedShort();
        Map<Integer, String> utf8 = new HashMap<>();
        Map<Integer, Integer> classNameIndex = new HashMap<>();
        List<Integer> stringIndex = new ArrayList<>();
        for (int i = 1; i < count; i++) {
            int tag = in.readUnsignedByte();
            switch (tag) {
                case 1 -> utf8.put(i, in.readUTF());
                case 7 -> classNameIndex.put(i, in.readUnsignedShort());
                case 8 -> stringIndex.add(in.readUnsignedShort());
                case 16, 19, 20 -> in.skipBytes(2);
                case 15 -> in.skipBytes(3);
                case 3, 4, 9, 10, 11, 12, 17, 18 -> in.skipBytes(4);
                case 5, 6 -> {
                    in.skipBytes(8);
                    i++; // takes two slots
                }
                default -> throw new IOException("constant tag " + tag);
            }
        }
        in.readUnsignedShort(); // access flags
        String name = utf8.get(classNameIndex.get(in.readUnsignedShort()));
        String superName = utf8.get(classNameIndex.get(in.readUnsignedShort()));
        Set<String> referenced = new TreeSet<>();
        classNameIndex.values().forEach(index -> referenced.add(utf8.get(index)));
        List<String> strings = stringIndex.stream().map(utf8::get).toList();
        return new ClassFile(major, minor, name, superName, referenced, strings);
    }

    /** Whether the JDK alone provides the class of this internal name (arrays by their element). */
    static boolean isJdkClass(String internalName) {
        String name = internalName.replaceFirst("^\\[+L?", "").replaceFirst(";$", "").replace('/', '.');
        if (name.length() == 1) {
            return true; // array of a primitive type
        }
        try {
            Class.forName(name, false, ClassLoader.getPlatformClassLoader());
            return true;
        } catch (ClassNotFoundException e) {
            return false;
        }
    }

    static void assertFormat46(ClassFile file) {
        assertEquals(46, file.major(), "major version");
        assertEquals(0, file.minor(), "minor version");
    }
}
