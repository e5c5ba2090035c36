// Between the card's buffers and the show's textures, on the GPU. A received buffer (UYVY or
// BGR, top row first) is uploaded as it stands into one input texture and drawn into an output
// framebuffer, upright in GL's sense (the picture's top row at the highest v); a picture to send
// is drawn from its texture into an output framebuffer whose bytes are the card's buffer, read
// back as RGBA with nothing left to convert. One full-screen draw per frame: the library
// programs 26 (UYVY to RGB) and 27 (RGB to UYVY), and two programs of this converter's own for
// BGR, which move the 3-byte pixels four bytes to an RGBA8 texel both ways, so that no upload or
// read-back asks the GL driver to convert between 3- and 4-byte pixels. Main thread, GL context
// current.
//
// The YUV programs take the matrix of the stream's picture size (YuvMatrix.h: BT.709 for HD,
// BT.601 for SD), the same one the CPU layouts below use, so both directions agree.
//
// Unpack and Pack are the same layouts on the CPU, kept for tests and the benchmark as a
// reference; the running program never calls them.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"

#include <glm/vec2.hpp>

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
    // Receive, encoding 1: the BGR bytes as they are into a byte texture (BgrByteTextureSize),
    // drawn with this converter's mode (as program 12 takes it) into a width × height RGB
    // framebuffer. The same first-buffer rule.
    void UploadBgr(const uint8_t* buffer, size_t bytes, int width, int height);
    // Transmit, SDI: the texture packed into a (width / 2) × height RGBA8 framebuffer, one UYVY
    // pair a texel. An empty texture only prepares the framebuffer. `target` (0 to
    // kSendTargets - 1) picks one of the send framebuffers, so that one can be read back on
    // another thread while another is drawn; the one drawn last is the output framebuffer.
    void PackForSdi(const NodeTextureRef& texture, int width, int height, int target = 0);
    // Transmit, HDMI: the texture fitted to width × height, with this converter's mode (as
    // program 12 takes it), into a byte framebuffer (BgrByteTextureSize) holding the card's
    // 3-byte-a-pixel buffer. An empty texture only prepares the framebuffer. `target` as above.
    void PrepareRgbOutput(const NodeTextureRef& texture, int width, int height, int target = 0);
    static constexpr int kSendTargets = 3;
    // Drops the texture and the framebuffer; the next call makes them at its size.
    void Reset();

    // The output framebuffer's rows read into `out` as they lie in GL (row 0 first), RGBA or
    // RGB bytes; false without a framebuffer.
    bool ReadOutput(std::vector<uint8_t>& out, bool rgba) const;
    // After PackForSdi or PrepareRgbOutput: the card's buffer for the picture drawn last, read
    // back as the framebuffer's RGBA bytes with no conversion ((width / 2) × height × 4 bytes of
    // UYVY, width × height × 3 of BGR). False before either made its framebuffer.
    bool ReadCardBuffer(std::vector<uint8_t>& out) const;
    // The card buffer's size for the picture drawn last: the first bytes of the output
    // framebuffer's RGBA texels (0 when it holds no card buffer).
    size_t CardBufferBytes() const;

    // The RGBA8 texture whose texels hold a width × height picture's 3-byte pixels four bytes
    // at a time, row after row with no gap: width texels wide, 3 × height / 4 rows rounded up
    // (the last row partly used when 3 × height is no multiple of 4). (0, 0) for an empty size.
    static glm::ivec2 BgrByteTextureSize(int width, int height);

    // Passed to the BGR programs as "uConvert", the values program 12 takes: 2 exchanges red and
    // blue, 3 copies RGB with alpha 1 (both with the rows in the card's order).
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
    // What the output framebuffer holds.
    enum class Output
    {
        None,
        Picture,   // a received picture
        Uyvy,      // the card's UYVY pairs, one a texel
        BgrBytes,  // the card's BGR bytes, four a texel
    };

    void DrawUyvyToRgb();
    void DrawRgbToUyvy();
    void DrawBgrBytesToRgb();
    void DrawRgbToBgrBytes();
    void UploadBgrBytes(const uint8_t* buffer);
    void SetOutput(GlFboRef fbo, Output holds);
    bool UseSendTarget(int target, int width, int height, Output holds);

    int mWidth = 0, mHeight = 0;
    NodeTextureRef mTexture;
    GlFboRef mOutput;
    Output mOutputHolds = Output::None;
    GlFboRef mSendTargets[kSendTargets];
    Output mSendHolds[kSendTargets] = {Output::None, Output::None, Output::None};
    NodeTextureRef mOutputTexture;
    std::vector<uint8_t> mTailRow;  // the byte texture's last row when the buffer ends inside it
};
}  // namespace deltacast
