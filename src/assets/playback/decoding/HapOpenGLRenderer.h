// The GL side of a HAP stream: one compressed texture per HAP texture (colour, and alpha for
// HapM) receiving the unwrapped block data of each frame as it is, and the fragment programme
// that shows them (a plain sample, or scaled YCoCg to RGB for HAP Q). Render thread only, with
// the GL context current.
#pragma once

#include "assets/playback/decoding/HapDecode.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVCodecContext;

class HAPOpenGLRenderer
{
public:
    HAPOpenGLRenderer() = default;
    ~HAPOpenGLRenderer();
    HAPOpenGLRenderer(const HAPOpenGLRenderer&) = delete;
    HAPOpenGLRenderer& operator=(const HAPOpenGLRenderer&) = delete;

    // Makes the texture description from the codec context (throws "Unhandled HAP codec tab"
    // like MakeHapTextureInfo) and allocates the textures at the padded size. True when GL
    // reports no error afterwards.
    bool Init(const AVCodecContext* codec);
    bool Init(const HapTextureInfo& info);
    // The programme for the tag; throws std::runtime_error "Unhandled HAP codec tab" for other
    // tags. A programme that does not compile leaves GetProgram() empty (no throw).
    void BuildProgram(std::uint32_t codecTag);

    // Replaces the whole image of texture i with block data of `size` bytes in the texture's
    // internal format (a compressed sub-image upload at the padded size). False when i has no
    // texture or size differs from what the padded size needs; GL errors are the caller's.
    bool Upload(int i, const void* data, std::size_t size);
    // Uploads every buffer of an unwrapped frame into its texture.
    bool Upload(const HpAVPacket& packet);
    // Draws rect (current model-view space) with the programme: texture 0 on unit 0 (and the
    // alpha texture on unit 1 with premultiplied-alpha blending for HapM), texture coordinates
    // (0, 0) to PictureExtent() as DrawTexturedRect lays them out, or with their rows the other
    // way round when flipVertically. Nothing without a programme.
    void Draw(const GlRect& rect, bool flipVertically = false) const;
    // The share of the textures the picture covers, (width / padded width, height / padded
    // height): blocks are whole 4 x 4 texels, so a picture of another size leaves padding at the
    // right and bottom that no draw may show or stretch the picture over. (1, 1) before Init.
    glm::vec2 PictureExtent() const;

    const GlProgramRef& GetProgram() const { return m_program; }
    bool HasTwoTextures() const { return m_twoTextures; }
    // The program draws alpha 1 everywhere: HAP (DXT1 colour) and HAP Q (YCoCg) frames.
    bool DrawsOpaque() const { return m_opaque; }
    unsigned GetTexture(int i) const { return (i == 0 || i == 1) ? m_textures[i] : 0; }
    // Null before Init.
    const HapTextureInfo* GetInfo() const { return m_info.get(); }

private:
    void ReleaseTextures();

    GlProgramRef m_program;
    bool m_twoTextures = false;
    bool m_opaque = false;
    unsigned m_textures[2] = {0, 0};
    std::unique_ptr<HapTextureInfo> m_info;
};
