#include "client/base/files/images.h"

#include "client/base/files/files.h"

#include <cstring>

namespace {

std::uint32_t bigEndian16(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) << 8 | at[1];
}

std::uint32_t bigEndian32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 | at[2] << 8 | at[3];
}

std::uint32_t littleEndian16(const std::uint8_t* at)
{
    return at[0] | static_cast<std::uint32_t>(at[1]) << 8;
}

// Finds the first start-of-frame marker. Fill bytes (FF FF) before a marker are skipped; a lone FF at the end or a
// segment whose length bytes lie outside the file ends the scan.
bool scanJpeg(const std::uint8_t* bytes, std::size_t n, std::int32_t& width, std::int32_t& height)
{
    std::size_t i = 2;
    while (i < n) {
        if (bytes[i] != 0xFF) {
            ++i;
            continue;
        }
        if (i + 1 >= n)
            return false;
        const std::uint8_t m = bytes[i + 1];
        if (m == 0xFF) {
            ++i;
            continue;
        }
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xCC) {
            if (n <= i + 8)
                return false;
            height = static_cast<std::int32_t>(bigEndian16(bytes + i + 5));
            width = static_cast<std::int32_t>(bigEndian16(bytes + i + 7));
            return true;
        }
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            ++i;
            continue;
        }
        if (i + 3 >= n)
            return false;
        i += bigEndian16(bytes + i + 2) + 2;
    }
    return false;
}

} // namespace

ktImageKind imageKindOf(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr std::uint8_t png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (count >= 10 && std::memcmp(bytes, "GIF", 3) == 0)
        return IMAGE_GIF;
    if (count >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return IMAGE_JPEG;
    if (count >= 24 && std::memcmp(bytes, png, 8) == 0 && std::memcmp(bytes + 12, "IHDR", 4) == 0)
        return IMAGE_PNG;
    if (count >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return IMAGE_BMP;
    return IMAGE_UNKNOWN;
}

namespace {

// Opening a picture named like a device opens the device, which may never answer.
bool namesADevice(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* at = path; *at; ++at) {
        if (*at == L'\\' || *at == L'/' || *at == L':')
            name = at + 1;
    }
    return isDeviceName(ktWString(name));
}

} // namespace

ktImageKind readImageHeader(const wchar_t* path)
{
    if (!path || !*path || namesADevice(path) || !isReadableFile(path))
        return IMAGE_UNKNOWN;
    ktByteBuffer head;
    if (!readFileRange(path, head, 0, 32))
        return IMAGE_UNKNOWN;
    return imageKindOf(head.data(), head.size());
}

bool readImageSize(const ktByteBuffer& bytes, std::int32_t& width, std::int32_t& height)
{
    width = height = -1;
    const std::uint8_t* data = bytes.data();
    switch (imageKindOf(data, bytes.size())) {
    case IMAGE_GIF:
        width = static_cast<std::int32_t>(littleEndian16(data + 6));
        height = static_cast<std::int32_t>(littleEndian16(data + 8));
        break;
    case IMAGE_PNG:
        width = static_cast<std::int32_t>(bigEndian32(data + 16));
        height = static_cast<std::int32_t>(bigEndian32(data + 20));
        break;
    case IMAGE_JPEG:
        scanJpeg(data, bytes.size(), width, height);
        break;
    default:
        break;
    }
    return width > 0 && height > 0;
}

ktImageCheck checkImageFile(const ktImageLimits& limits)
{
    if (!limits.path || !*limits.path || limits.maxWidth <= 0 || limits.maxHeight <= 0)
        return IMAGE_BAD_ARGUMENTS;
    const ktWString path = limits.path;
    if (namesADevice(limits.path) || !isReadableFile(path))
        return IMAGE_UNREADABLE;
    const std::uint64_t size = fileSize(path);
    if (size > kPictureByteLimit)
        return IMAGE_TOO_MANY_BYTES;
    if (limits.maxBytes >= 0 && size > static_cast<std::uint64_t>(limits.maxBytes))
        return IMAGE_TOO_LARGE;
    ktByteBuffer bytes;
    if (!readFileRange(limits.path, bytes, 0, kPictureHeaderBytes))
        return IMAGE_UNREADABLE;
    std::int32_t width = -1, height = -1;
    if (!readImageSize(bytes, width, height))
        return IMAGE_UNUSABLE;
    if (width > limits.maxWidth || height > limits.maxHeight)
        return IMAGE_TOO_LARGE;
    if (((limits.mode & IMAGE_EXACT_WIDTH) && width != limits.maxWidth) ||
        ((limits.mode & IMAGE_EXACT_HEIGHT) && height != limits.maxHeight))
        return IMAGE_TOO_LARGE;
    return IMAGE_OK;
}

ktImageCheck checkImage120x75(const wchar_t* path)
{
    return checkImageFile({path, 120, 75, 10240, IMAGE_EXACT_WIDTH | IMAGE_EXACT_HEIGHT});
}

ktImageCheck checkImage120x90(const wchar_t* path)
{
    return checkImageFile({path, 120, 90, 10240, IMAGE_EXACT_WIDTH});
}

ktImageCheck checkImage800x600(const wchar_t* path)
{
    return checkImageFile({path, 800, 600, -1, IMAGE_EXACT_WIDTH});
}

ktImageCheck checkImage240x240(const ktWString& path)
{
    return checkImageFile({path.c_str(), 240, 240, -1, IMAGE_EXACT_WIDTH | IMAGE_EXACT_HEIGHT});
}
