// A class file as the class-file format lays it out: the constant pool, the
// class's own name, its fields and its methods, each item big-endian. Only
// what the service's stop check needs is read: the names and descriptors of
// the methods and their access flags; the rest is stepped over.
#include "jar/jar.h"

namespace {

const uint32_t CLASS_MAGIC = 0xCAFEBABE;
const uint16_t ACC_PUBLIC = 0x0001;
const uint16_t ACC_STATIC = 0x0008;

// Constant pool tags.
enum {
    CONSTANT_Utf8 = 1,
    CONSTANT_Integer = 3,
    CONSTANT_Float = 4,
    CONSTANT_Long = 5,
    CONSTANT_Double = 6,
    CONSTANT_Class = 7,
    CONSTANT_String = 8,
    CONSTANT_Fieldref = 9,
    CONSTANT_Methodref = 10,
    CONSTANT_InterfaceMethodref = 11,
    CONSTANT_NameAndType = 12,
    CONSTANT_MethodHandle = 15,
    CONSTANT_MethodType = 16,
    CONSTANT_Dynamic = 17,
    CONSTANT_InvokeDynamic = 18,
    CONSTANT_Module = 19,
    CONSTANT_Package = 20
};

// Reads big-endian items from the front of a class file; once an item
// would run past the end, every later read fails too.
struct ClassReader {
    ByteView bytes;
    size_t at;
    bool ok;

    bool skip(size_t n) {
        ok = ok && n <= bytes.size - at;
        if (ok) {
            at += n;
        }
        return ok;
    }
    uint32_t u(size_t n) {
        uint32_t value = 0;
        size_t start = at;
        if (!skip(n)) {
            return 0;
        }
        for (size_t i = 0; i < n; i++) {
            value = value << 8 | bytes.data[start + i];
        }
        return value;
    }
};

// The bytes of the Utf8 constant at `index` ("" with *ok false when the
// index names no Utf8 constant).
std::string utf8At(const ByteView& bytes, const std::vector<size_t>& where,
                   const std::vector<unsigned char>& tags, uint32_t index, bool* ok) {
    if (index == 0 || index >= where.size() || tags[index] != CONSTANT_Utf8) {
        *ok = false;
        return std::string();
    }
    size_t at = where[index];
    size_t length = (size_t)(bytes.data[at] << 8 | bytes.data[at + 1]);
    return std::string((const char*)bytes.data + at + 2, length);
}

}  // namespace

bool findStopMethods(ByteView classFile, const std::string& internalName,
                     const std::string& method, StopForms* forms, std::string* error) {
    forms->noArguments = forms->stringArray = false;
    ClassReader r = {classFile, 0, true};
    if (r.u(4) != CLASS_MAGIC || !r.skip(4)) {
        *error = "is not a class file";
        return false;
    }
    // Where each constant's body begins, by its index; a long or a double
    // takes two indices.
    uint32_t count = r.u(2);
    std::vector<size_t> where(count == 0 ? 1 : count, 0);
    std::vector<unsigned char> tags(where.size(), 0);
    for (uint32_t i = 1; r.ok && i < count; i++) {
        unsigned char tag = (unsigned char)r.u(1);
        tags[i] = tag;
        where[i] = r.at;
        switch (tag) {
        case CONSTANT_Utf8:
            r.skip(r.u(2));
            break;
        case CONSTANT_Class: case CONSTANT_String: case CONSTANT_MethodType:
        case CONSTANT_Module: case CONSTANT_Package:
            r.skip(2);
            break;
        case CONSTANT_MethodHandle:
            r.skip(3);
            break;
        case CONSTANT_Integer: case CONSTANT_Float: case CONSTANT_Fieldref:
        case CONSTANT_Methodref: case CONSTANT_InterfaceMethodref: case CONSTANT_NameAndType:
        case CONSTANT_Dynamic: case CONSTANT_InvokeDynamic:
            r.skip(4);
            break;
        case CONSTANT_Long: case CONSTANT_Double:
            r.skip(8);
            i++;
            break;
        default:
            r.ok = false;
        }
    }
    r.skip(2);   // the class's access flags
    uint32_t thisClass = r.u(2);
    r.skip(2);   // its super class
    r.skip(2 * (size_t)r.u(2));   // its interfaces
    bool named = r.ok && thisClass != 0 && thisClass < count && tags[thisClass] == CONSTANT_Class;
    std::string name;
    if (named) {
        size_t at = where[thisClass];
        name = utf8At(classFile, where, tags, (uint32_t)(classFile.data[at] << 8 | classFile.data[at + 1]),
                      &named);
    }
    if (!named) {
        *error = "is not a class file that can be read";
        return false;
    }
    if (name != internalName) {
        *error = "defines the class " + printable(name) + ", not " + printable(internalName);
        return false;
    }
    // Fields and then methods: access flags, name, descriptor, attributes.
    for (int table = 0; table < 2 && r.ok; table++) {
        uint32_t members = r.u(2);
        for (uint32_t m = 0; r.ok && m < members; m++) {
            uint32_t access = r.u(2);
            uint32_t nameIndex = r.u(2);
            uint32_t descriptorIndex = r.u(2);
            uint32_t attributes = r.u(2);
            for (uint32_t a = 0; r.ok && a < attributes; a++) {
                r.skip(2);
                r.skip(r.u(4));
            }
            if (table == 0 || !r.ok) {
                continue;
            }
            bool ok = true;
            std::string memberName = utf8At(classFile, where, tags, nameIndex, &ok);
            std::string descriptor = utf8At(classFile, where, tags, descriptorIndex, &ok);
            if (!ok) {
                r.ok = false;
            } else if (memberName == method && (access & (ACC_PUBLIC | ACC_STATIC)) ==
                                                   (ACC_PUBLIC | ACC_STATIC)) {
                forms->noArguments = forms->noArguments || descriptor == "()V";
                forms->stringArray =
                    forms->stringArray || descriptor == "([Ljava/lang/String;)V";
            }
        }
    }
    // The class's own attributes end it.
    uint32_t attributes = r.u(2);
    for (uint32_t a = 0; r.ok && a < attributes; a++) {
        r.skip(2);
        r.skip(r.u(4));
    }
    if (!r.ok) {
        *error = "is not a class file that can be read";
        return false;
    }
    return true;
}
