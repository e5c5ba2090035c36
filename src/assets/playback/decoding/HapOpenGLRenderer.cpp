// Compressed textures and the display programme of a HAP stream.
#include "assets/playback/decoding/HapOpenGLRenderer.h"

#include "assets/playback/decoding/HpAVPacket.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace
{
// The version line goes in front because GLSL accepts nothing but comments and blank space before
// it. A file that is not found gives an empty string instead of a lone version line.
std::string VersionedSource(const char* file)
{
    const std::optional<std::string> text = FindShaderSource(file);
    return text ? "#version 150\n" + *text : std::string();
}
}  // namespace

HAPOpenGLRenderer::~HAPOpenGLRenderer() { ReleaseTextures(); }

// The names go back to 0, so a second call deletes nothing twice and Upload refuses the slot until
// Init fills it again.
void HAPOpenGLRenderer::ReleaseTextures()
{
    for (unsigned& texture : m_textures)
    {
        if (texture) glDeleteTextures(1, &texture);
        texture = 0;
    }
}

// The temporary description lives until the full call ends, long enough for the other Init to copy
// it.
bool HAPOpenGLRenderer::Init(const AVCodecContext* codec) { return Init(*MakeHapTextureInfo(codec)); }

bool HAPOpenGLRenderer::Init(const HapTextureInfo& info)
{
    ReleaseTextures();
    m_info = std::make_unique<HapTextureInfo>(info);
    for (int i = 0; i < m_info->textureCount && i < 2; ++i)
    {
        glGenTextures(1, &m_textures[i]);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The alpha-only texture is the last one: index 1 of two, or index 0 when it stands alone.
        // No pixels are passed, so the format and type arguments move no data and the storage
        // follows the internal format.
        const bool alpha = m_info->alphaOnly && i == m_info->textureCount - 1;
        glTexImage2D(GL_TEXTURE_2D, 0, m_info->glInternalFormat[i], m_info->paddedWidth, m_info->paddedHeight, 0,
                     alpha ? GL_RED : GL_BGRA, alpha ? GL_UNSIGNED_BYTE : GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return glGetError() == GL_NO_ERROR;
}

// An unknown tag throws before m_program is assigned, so an earlier programme stays in place, but
// both flags have been reset to false by then.
void HAPOpenGLRenderer::BuildProgram(std::uint32_t codecTag)
{
    const char* fragment = nullptr;
    m_twoTextures = false;
    m_opaque = codecTag == kHapTagHap1 || codecTag == kHapTagHapY;
    switch (codecTag)
    {
    case kHapTagHap1:
    case kHapTagHap5:
    case kHapTagHapA: fragment = "HapTexture.frag"; break;
    case kHapTagHapY: fragment = "HapYCoCg.frag"; break;
    case kHapTagHapM:
        fragment = "HapYCoCgAlpha.frag";
        m_twoTextures = true;
        break;
    default: throw std::runtime_error("Unhandled HAP codec tab");
    }
    GlProgramSources sources;
    sources.vertex = VersionedSource("HapQuad.vert");
    sources.fragment = VersionedSource(fragment);
    // A programme that does not build stays empty; the caller's GL check and the empty
    // programme keep the frame from being drawn.
    m_program = GlProgram::Build(sources);
}

bool HAPOpenGLRenderer::Upload(int i, const void* data, std::size_t size)
{
    if (!m_info || i < 0 || i >= m_info->textureCount || i > 1 || !m_textures[i] || !data) return false;
    // GL rejects a compressed upload whose byte count differs from the one the block format gives.
    // A DXT1 texture of 1920 x 1080, for example, has 480 x 270 blocks of 8 bytes, 1036800 in all.
    if (size != m_info->decompressedSize[i]) return false;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_textures[i]);
    glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_info->paddedWidth, m_info->paddedHeight,
                              static_cast<GLenum>(m_info->glInternalFormat[i]), static_cast<GLsizei>(size), data);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool HAPOpenGLRenderer::Upload(const HpAVPacket& packet)
{
    if (!m_info || packet.buffers.size() < static_cast<std::size_t>(m_info->textureCount) ||
        packet.sizes.size() < static_cast<std::size_t>(m_info->textureCount))
        return false;
    bool ok = true;
    // Upload stands left of && so that a failure on texture 0 does not stop texture 1 from being
    // uploaded; the result is still false.
    for (int i = 0; i < m_info->textureCount; ++i)
        ok = Upload(i, packet.buffers[static_cast<std::size_t>(i)], packet.sizes[static_cast<std::size_t>(i)]) && ok;
    return ok;
}

glm::vec2 HAPOpenGLRenderer::PictureExtent() const
{
    if (!m_info || m_info->paddedWidth <= 0 || m_info->paddedHeight <= 0) return glm::vec2(1.0f);
    return glm::vec2(static_cast<float>(m_info->width) / static_cast<float>(m_info->paddedWidth),
                     static_cast<float>(m_info->height) / static_cast<float>(m_info->paddedHeight));
}

void HAPOpenGLRenderer::Draw(const GlRect& rect, bool flipVertically) const
{
    if (!m_program) return;
    m_program->Bind();
    if (m_twoTextures)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        m_program->Uniform("cocgsy_src", 0);
        m_program->Uniform("alpha_src", 1);
        BindTexture2D(m_textures[0], 0);
        BindTexture2D(m_textures[1], 1);
    }
    else
    {
        // Both sampler names get unit 0, so this branch serves either one-texture fragment source.
        // Blend state stays as the caller set it here.
        m_program->Uniform("cocgsy_src", 0);
        m_program->Uniform("tex0", 0);
        BindTexture2D(m_textures[0], 0);
    }
    // Only the picture's part of the padded textures is drawn.
    const glm::vec2 extent = PictureExtent();
    // The flip swaps the two row ends inside the extent. Running from 1 to 0 instead would bring
    // the bottom padding into the picture.
    const GlRect tex = flipVertically ? GlRect{0, extent.y, extent.x, 0} : GlRect{0, 0, extent.x, extent.y};
    DrawTexturedRect(*m_program, rect, tex);
    if (m_twoTextures) BindTexture2D(0, 1);
    BindTexture2D(0, 0);
}
