// Icon files (.ico): a header, one 16-byte directory entry per image, then
// the images (a bitmap without its file header, or a PNG file). In an
// executable each image becomes an TYPE_ICON resource, and an TYPE_GROUP_ICON
// resource lists them with the same fields, the file offset replaced by the
// image's resource id.
#include <algorithm>

#include "pe/pe.h"

namespace {

// Whether an image starts as a bitmap (a BITMAPINFOHEADER or a later
// version of it) or a PNG file does.
bool looksLikeImage(const unsigned char* p, size_t size) {
    static const unsigned char PNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::equal(PNG, PNG + 8, p)) {
        return true;
    }
    if (size < 40) {
        return false;
    }
    uint32_t header = readLe32(p);
    return header == 40 || header == 52 || header == 56 || header == 108 || header == 124;
}

}  // namespace

bool readIconFile(ByteView file, uint16_t firstId, IconSet* icons, std::string* error) {
    icons->images.clear();
    icons->group.clear();
    const unsigned char* p = file.data;
    if (file.size < 6 || readLe16(p) != 0 || (readLe16(p + 2) != 1 && readLe16(p + 2) != 2)) {
        *error = "not an icon file (no icon header)";
        return false;
    }
    if (readLe16(p + 2) == 2) {
        *error = "not an icon file (it is a cursor file)";
        return false;
    }
    size_t count = readLe16(p + 4);
    if (count == 0) {
        *error = "not an icon file (it holds no images)";
        return false;
    }
    if (count > (size_t)(0xFFFF - firstId) + 1) {
        *error = "holds more icon images than resource ids allow";
        return false;
    }
    if (file.size < 6 + 16 * count) {
        *error = "not an icon file (its image directory is cut short)";
        return false;
    }
    appendLe16(&icons->group, 0);
    appendLe16(&icons->group, 1);
    appendLe16(&icons->group, (uint16_t)count);
    for (size_t i = 0; i < count; i++) {
        const unsigned char* entry = p + 6 + 16 * i;
        uint32_t size = readLe32(entry + 8);
        uint32_t offset = readLe32(entry + 12);
        std::string which = "image " + std::to_string(i + 1);
        if (size == 0 || offset > file.size || file.size - offset < size) {
            *error = "not an icon file (" + which + " lies outside the file)";
            return false;
        }
        if (!looksLikeImage(p + offset, size)) {
            *error = "not an icon file (" + which + " is neither a bitmap nor a PNG image)";
            return false;
        }
        ByteView image = {p + offset, size};
        icons->images.push_back(image);
        // Width, height, colours, reserved, planes, bits per pixel, size.
        icons->group.insert(icons->group.end(), entry, entry + 12);
        appendLe16(&icons->group, (uint16_t)(firstId + i));
    }
    return true;
}
