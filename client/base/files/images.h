// Checks of the pictures that publishers attach: the kind from the first bytes, the pixel size from the header, and
// the limits. Nothing is decoded. Any thread.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

enum ktImageKind : std::int32_t {
    IMAGE_JPEG = 0,
    IMAGE_PNG = 1,
    IMAGE_GIF = 2,
    IMAGE_BMP = 3,
    IMAGE_UNKNOWN = 4, // also a file that cannot be read
};

enum ktImageCheck : std::int32_t {
    IMAGE_OK = 0,
    IMAGE_TOO_LARGE = 2,      // bytes, or a side above its maximum or not equal to it where the mode asks
    IMAGE_UNUSABLE = 3,       // unknown kind, BMP, or no size in the header
    IMAGE_UNREADABLE = 4,     // the file cannot be read
    IMAGE_TOO_MANY_BYTES = 5, // above kPictureByteLimit: no picture the service takes, and never read
    IMAGE_BAD_ARGUMENTS = 6,
};

// No picture that publishers attach comes near this; a larger file is refused before any of it is read.
inline constexpr std::uint64_t kPictureByteLimit = 16u << 20;
// A picture's size is read from at most its first bytes: past any header and the metadata before a JPEG's frame.
inline constexpr std::uint32_t kPictureHeaderBytes = 256u << 10;

inline constexpr std::int32_t IMAGE_EXACT_WIDTH = 1;
inline constexpr std::int32_t IMAGE_EXACT_HEIGHT = 2;

struct ktImageLimits {
    const wchar_t* path;
    std::int32_t maxWidth;
    std::int32_t maxHeight;
    std::int32_t maxBytes; // negative: no limit
    std::int32_t mode;     // IMAGE_EXACT_WIDTH and IMAGE_EXACT_HEIGHT
};

ktImageKind readImageHeader(const wchar_t* path);
// The limits of one picture, from its header bytes alone.
ktImageCheck checkImageFile(const ktImageLimits& limits);

// Kind and size from a picture's bytes, bounded by them; false when no positive size is found.
bool readImageSize(const ktByteBuffer& bytes, std::int32_t& width, std::int32_t& height);
ktImageKind imageKindOf(const std::uint8_t* bytes, std::size_t count);

ktImageCheck checkImage120x75(const wchar_t* path);    // an item's icon
ktImageCheck checkImage120x90(const wchar_t* path);    // a screenshot preview
ktImageCheck checkImage800x600(const wchar_t* path);   // a screenshot
ktImageCheck checkImage240x240(const ktWString& path); // an achievement icon
