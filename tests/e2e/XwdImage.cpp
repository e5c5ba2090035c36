#include "e2e/XwdImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace vxtest
{
namespace
{
// The header's fields, in file order (each a big-endian 32-bit number).
enum XwdField
{
    Xwd_HeaderSize = 0,
    Xwd_Version = 1,
    Xwd_Format = 2,
    Xwd_Width = 4,
    Xwd_Height = 5,
    Xwd_ByteOrder = 7,
    Xwd_BitsPerPixel = 11,
    Xwd_BytesPerLine = 12,
    Xwd_RedMask = 14,
    Xwd_GreenMask = 15,
    Xwd_BlueMask = 16,
    Xwd_ColourCount = 19,
    Xwd_FieldCount = 25
};
constexpr uint32_t kZPixmap = 2;
constexpr size_t kColourEntryBytes = 12;

uint32_t BigEndian(const unsigned char* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

int Shift(uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1u)) mask >>= 1, ++shift;
    return shift;
}
}

PngImage LoadXwd(const std::filesystem::path& file, ScreenBox box)
{
    PngImage image;
    // Only the rows the box holds are read, in one go: a whole screen is 8 MB, read many times
    // a test, and mostly a part of it is looked at.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return image;
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st = {};
    unsigned char header[Xwd_FieldCount * 4];
    if (::fstat(fd, &st) != 0 || ::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return image;
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    uint32_t h[Xwd_FieldCount];
    for (int i = 0; i < Xwd_FieldCount; ++i) h[i] = BigEndian(header + i * 4);
    const uint32_t width = h[Xwd_Width], height = h[Xwd_Height], bpp = h[Xwd_BitsPerPixel];
    const uint64_t stride = h[Xwd_BytesPerLine];
    const uint64_t start = uint64_t{h[Xwd_HeaderSize]} + uint64_t{h[Xwd_ColourCount]} * kColourEntryBytes;
    if (h[Xwd_Version] != 7 || h[Xwd_Format] != kZPixmap || (bpp != 32 && bpp != 24) || width == 0 || height == 0 ||
        stride < uint64_t{width} * (bpp / 8) || start + stride * height > fileSize)
        return image;
    if (box.Empty()) box = {0, 0, static_cast<int>(width), static_cast<int>(height)};
    const int x0 = std::max(box.x, 0), y0 = std::max(box.y, 0);
    const int x1 = std::min<int>(box.x + box.w, static_cast<int>(width));
    const int y1 = std::min<int>(box.y + box.h, static_cast<int>(height));
    if (x1 <= x0 || y1 <= y0) return image;
    const size_t rowsBytes = static_cast<size_t>(stride * static_cast<uint64_t>(y1 - y0));
    std::unique_ptr<unsigned char[]> rows(new unsigned char[rowsBytes]);
    const off_t rowsAt = static_cast<off_t>(start + stride * static_cast<uint64_t>(y0));
    for (size_t got = 0; got < rowsBytes;)
    {
        const ssize_t n = ::pread(fd, rows.get() + got, rowsBytes - got, rowsAt + static_cast<off_t>(got));
        if (n <= 0) return image;
        got += static_cast<size_t>(n);
    }

    const uint32_t masks[3] = {h[Xwd_RedMask], h[Xwd_GreenMask], h[Xwd_BlueMask]};
    const int shifts[3] = {Shift(masks[0]), Shift(masks[1]), Shift(masks[2])};
    const bool msbFirst = h[Xwd_ByteOrder] != 0;
    const int bytes = static_cast<int>(bpp / 8);
    image.width = x1 - x0;
    image.height = y1 - y0;
    image.pixels = {static_cast<unsigned char*>(std::malloc(static_cast<size_t>(image.width) * image.height * 4)), std::free};
    unsigned char* out = image.pixels.get();
    // Channels of eight bits on byte boundaries (every true-colour screen here) are copied byte
    // by byte; other layouts are unpacked from the whole pixel value.
    int byteOf[3] = {-1, -1, -1};
    bool whole = true;
    for (int c = 0; c < 3; ++c)
    {
        if (masks[c] != (0xffu << shifts[c]) || shifts[c] % 8 != 0 || shifts[c] / 8 >= bytes) whole = false;
        else byteOf[c] = msbFirst ? bytes - 1 - shifts[c] / 8 : shifts[c] / 8;
    }
    for (int y = y0; y < y1; ++y)
    {
        const unsigned char* row = rows.get() + stride * static_cast<uint64_t>(y - y0);
        const unsigned char* p = row + static_cast<size_t>(x0) * bytes;
        if (whole)
        {
            for (int x = x0; x < x1; ++x, out += 4, p += bytes)
                out[0] = p[byteOf[0]], out[1] = p[byteOf[1]], out[2] = p[byteOf[2]], out[3] = 255;
            continue;
        }
        for (int x = x0; x < x1; ++x, out += 4, p += bytes)
        {
            uint32_t value = 0;
            for (int b = 0; b < bytes; ++b)
                value |= uint32_t{p[msbFirst ? b : bytes - 1 - b]} << (8 * (bytes - 1 - b));
            for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>((value & masks[c]) >> shifts[c]);
            out[3] = 255;
        }
    }
    return image;
}

bool SavePng(const PngImage& image, const std::filesystem::path& file)
{
    if (!image.pixels || image.width <= 0) return false;
    // The same pixels in a bigger file: the writer's deep match search and its per-row choice
    // of filter cost most of a screenshot's time in an unoptimised test build.
    stbi_write_png_compression_level = 1;
    stbi_write_force_png_filter = 1;
    return stbi_write_png(file.string().c_str(), image.width, image.height, 4, image.pixels.get(), image.width * 4) != 0;
}
}
