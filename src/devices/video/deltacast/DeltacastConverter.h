// Between the card's buffers and the show's textures, on the GPU. A received buffer (UYVY or
// BGR, top row first) is uploaded as it stands into one input texture and drawn into an output
// framebuffer, upright in GL's sense (the picture's top row at the highest v); a picture to send
// is drawn from its texture into an output framebuffer in the card's layout, whose row 0 is the
// picture's top, ready to be read back as the card's buffer. One full-screen draw per frame with
// the library programs 26 (UYVY to RGB), 27 (RGB to UYVY) and 12 (RGB copy, red and blue
// exchanged by mode 2). Main thread, GL context current.
//
// Unpack and Pack are the same layouts on the CPU, kept for tests and the benchmark as a
// reference; the running program never calls them.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace deltacast
{
class DeltacastConverter
{
public:
    // Receive, encoding 0: a (width / 2) × height RGBA texture of UYVY pairs drawn into a
    // width × height RGBA8 framebuffer. The first buffer after a reset only makes them; a
    // buffer of another size, or one shorter than the picture, is ignored.
    void UploadUyvy(const uint8_t* buffer, size_t bytes, int width, int height);
    // Receive, encoding 1: the BGR picture into a width × height texture, copied by program 12
    // (with this converter's mode) into an RGB framebuffer. The same first-buffer rule.
    void UploadBgr(const uint8_t* buffer, size_t bytes, int width, int height);
    // Transmit, SDI: the texture packed into a (width / 2) × height RGBA8 framebuffer, one UYVY
    // pair a texel. An empty texture only prepares the framebuffer.
    void PackForSdi(const NodeTextureRef& texture, int width, int height);
    // Transmit, HDMI: the texture copied by program 12 (with this converter's mode) into a
    // width × height RGB8 framebuffer. An empty texture only prepares the framebuffer.
    void PrepareRgbOutput(const NodeTextureRef& texture, int width, int height);
    // Drops the texture and the framebuffer; the next call makes them at its size.
    void Reset();

    // The output framebuffer's rows read into `out` as they lie in GL (row 0 first), RGBA or
    // RGB bytes; false without a framebuffer.
    bool ReadOutput(std::vector<uint8_t>& out, bool rgba) const;

    // Passed to program 12 as "uConvert": 2 exchanges red and blue, 3 copies RGB with alpha 1.
    int mode = 3;
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    // Receive: the upload target; transmit: the texture last given to send.
    const NodeTextureRef& Texture() const { return mTexture; }
    const GlFboRef& OutputFramebuffer() const { return mOutput; }
    // The output framebuffer's colour texture as a node texture (empty without one).
    const NodeTextureRef& OutputTexture() const { return mOutputTexture; }

    // ---- CPU reference of the same layouts (tests and benchmark) --------------------------
    // A received buffer of the stream's layout (encoding 0 UYVY, 1 BGR) into RGBA, top row
    // first; false (and `rgba` untouched) when the buffer does not hold the picture.
    static bool Unpack(const uint8_t* buffer, size_t bytes, int width, int height, int encoding,
                       std::vector<uint8_t>& rgba);
    // An RGBA picture (top row first) into the card's layout at width × height: UYVY when
    // `packedYuv`, else BGR. A picture of another size is cropped or padded with black from
    // the top left.
    static bool Pack(const uint8_t* rgba, size_t bytes, int pictureWidth, int pictureHeight, int width, int height,
                     bool packedYuv, std::vector<uint8_t>& out);

private:
    void DrawUyvyToRgb();
    void DrawRgbToUyvy();
    void DrawConverted();
    void SetOutput(GlFboRef fbo);

    int mWidth = 0, mHeight = 0;
    NodeTextureRef mTexture;
    GlFboRef mOutput;
    NodeTextureRef mOutputTexture;
};
}  // namespace deltacast
