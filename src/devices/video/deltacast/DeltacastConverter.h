// Between the card's buffers and the show's textures. Received buffers (UYVY or BGR, top row
// first) become RGBA pictures and are uploaded into one texture, upright in GL's sense (the
// picture's top row at the highest v). Pictures to send are read back from their texture and
// packed into the card's layout at the stream's size. Upload and read-back need the GL context
// (main thread); the packing works on bytes alone.
#pragma once

#include "core/util/NodeTexture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace deltacast
{
class DeltacastConverter
{
public:
    // A received buffer of the stream's layout (encoding 0 UYVY, 1 BGR) into RGBA, top row
    // first; false (and `rgba` untouched) when the buffer does not hold the picture.
    static bool Unpack(const uint8_t* buffer, size_t bytes, int width, int height, int encoding,
                       std::vector<uint8_t>& rgba);
    // An RGBA picture (top row first) into the card's layout at width × height: UYVY when
    // `packedYuv`, else BGR. A picture of another size is cropped or padded with black from
    // the top left.
    static bool Pack(const uint8_t* rgba, size_t bytes, int pictureWidth, int pictureHeight, int width, int height,
                     bool packedYuv, std::vector<uint8_t>& out);

    // The picture into the receive texture, made anew when the size changes; false when GL
    // refuses the texture.
    bool Upload(const std::vector<uint8_t>& rgba, int width, int height);
    // A texture's pixels, top row first.
    static bool ReadBack(const NodeTexture& texture, std::vector<uint8_t>& rgba);

    // The receive texture (empty before the first upload and after a reset).
    const NodeTextureRef& Texture() const { return mTexture; }
    // The texture last given to send.
    NodeTextureRef sentTexture;
    void Reset();

private:
    NodeTextureRef mTexture;
    std::vector<uint8_t> mFlipped;
};
}  // namespace deltacast
