// The planar YUV drawer: a luma and an interleaved chroma texture updated in place per frame.
#include "assets/playback/decoding/YuvRender.h"

#include "core/util/FrameBudget.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}
#include <epoxy/gl.h>

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <optional>
#include <string>

namespace yuv
{
namespace
{
std::string VersionedSource(const char* file)
{
    const std::optional<std::string> text = FindShaderSource(file);
    return text ? "#version 150\n" + *text : std::string();
}

// Creates a texture of the plane's size and format holding the data.
unsigned CreatePlaneTexture(int width, int height, GLenum internalFormat, GLenum format, const void* data)
{
    unsigned texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, GL_UNSIGNED_BYTE, data);
    return texture;
}
}  // namespace

Render::~Render() { ReleaseGl(); }

void Render::ReleaseGl()
{
    for (unsigned& texture : m_textures)
    {
        if (texture) glDeleteTextures(1, &texture);
        texture = 0;
    }
    if (m_vbo) glDeleteBuffers(1, &m_vbo);
    if (m_vao) glDeleteVertexArrays(1, &m_vao);
    m_vbo = m_vao = 0;
    m_program.reset();
    m_textureWidth = m_textureHeight = 0;
}

void Render::Init()
{
    m_program.reset();
    GlProgramSources sources;
    sources.vertex = VersionedSource("YuvQuad.vert");
    sources.fragment = VersionedSource("YuvToRgb.frag");
    m_program = GlProgram::Build(sources);
    if (!m_vao)
    {
        // (-1, -1) to (1, 1) with texture coordinates (0, 0) to (1, 1), as a triangle strip.
        const float vertices[] = {
            -1, -1, 0, 1, 0, 0, 0, 1,  //
            1,  -1, 0, 1, 1, 0, 0, 1,  //
            -1, 1,  0, 1, 0, 1, 0, 1,  //
            1,  1,  0, 1, 1, 1, 0, 1,  //
        };
        glGenVertexArrays(1, &m_vao);
        glGenBuffers(1, &m_vbo);
        glBindVertexArray(m_vao);
        glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
        glEnableVertexAttribArray(GlAttrib_Position);
        glVertexAttribPointer(GlAttrib_Position, 4, GL_FLOAT, GL_FALSE, sizeof(float) * 8, nullptr);
        glEnableVertexAttribArray(GlAttrib_TexCoord0);
        glVertexAttribPointer(GlAttrib_TexCoord0, 4, GL_FLOAT, GL_FALSE, sizeof(float) * 8,
                              reinterpret_cast<const void*>(sizeof(float) * 4));
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    m_ready = m_program != nullptr;
}

void Render::Reset()
{
    for (std::vector<std::uint8_t>& buffer : m_planeBuffers)
    {
        buffer.clear();
        buffer.shrink_to_fit();
    }
    ReleaseGl();
    m_ready = false;
}

bool Render::Draw(const AVFrame* frame, glm::vec4 multipliers, bool firstRowAtTop)
{
    if (!frame) return false;
    if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) return false;
    Planes planes;
    planes.width = frame->width;
    planes.height = frame->height;
    for (int i = 0; i < 3; ++i)
    {
        planes.data[i] = frame->data[i];
        planes.linesize[i] = frame->linesize[i];
    }
    // Unspecified range is the usual case for H.264 and is limited range in practice; only a
    // frame that says full (JPEG) range, or the full-range pixel format, converts as full.
    planes.limitedRange = frame->color_range != AVCOL_RANGE_JPEG && frame->format != AV_PIX_FMT_YUVJ420P;
    return Draw(planes, multipliers, firstRowAtTop);
}

bool Render::Draw(const Planes& planes, glm::vec4 multipliers, bool firstRowAtTop)
{
    const int w = planes.width, h = planes.height;
    const int cw = w / 2, ch = h / 2;
    if (w < 2 || h < 2 || !m_program || !m_vao) return false;
    const int widths[3] = {w, cw, cw};
    for (int i = 0; i < 3; ++i)
        if (!planes.data[i] || planes.linesize[i] < widths[i]) return false;

    // A new frame size (a stream that changes size mid-file) re-sizes buffers and textures.
    if (w != m_textureWidth || h != m_textureHeight)
    {
        for (unsigned& texture : m_textures)
        {
            if (texture) glDeleteTextures(1, &texture);
            texture = 0;
        }
        for (std::vector<std::uint8_t>& buffer : m_planeBuffers) buffer.clear();
    }
    if (m_planeBuffers[0].empty())
    {
        m_planeBuffers[0].resize(static_cast<std::size_t>(w) * h);
        m_planeBuffers[1].resize(static_cast<std::size_t>(cw) * ch * 2);
    }
    glGetError();

    // Luma goes up as it is, packed first only when its rows are padded.
    const std::uint8_t* luma = planes.data[0];
    m_lastPacked = 0;
    if (planes.linesize[0] != w)
    {
        std::uint8_t* out = m_planeBuffers[0].data();
        for (int row = 0; row < h; ++row)
            std::memcpy(out + static_cast<std::size_t>(row) * w, planes.data[0] + static_cast<std::size_t>(row) * planes.linesize[0], w);
        luma = out;
        ++m_lastPacked;
    }
    for (int i = 1; i < 3; ++i) m_lastPacked += planes.linesize[i] != cw;
    // The chroma planes are interleaved into one two-channel plane: filtering each channel of
    // it gives what filtering each plane gave, and the pixel samples one texture less.
    std::uint8_t* chroma = m_planeBuffers[1].data();
    for (int row = 0; row < ch; ++row)
    {
        const std::uint8_t* u = planes.data[1] + static_cast<std::size_t>(row) * planes.linesize[1];
        const std::uint8_t* v = planes.data[2] + static_cast<std::size_t>(row) * planes.linesize[2];
        std::uint8_t* out = chroma + static_cast<std::size_t>(row) * cw * 2;
        int x = 0;
#if defined(__SSE2__)
        // Sixteen samples of each plane at a time: the loop runs on the render thread in
        // every frame of a clip.
        for (; x + 16 <= cw; x += 16)
        {
            const __m128i us = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x));
            const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi8(us, vs));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi8(us, vs));
        }
#endif
        for (; x < cw; ++x)
        {
            out[2 * x] = u[x];
            out[2 * x + 1] = v[x];
        }
    }

    GLint unpackAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glActiveTexture(GL_TEXTURE0);
    const int sizes[2][2] = {{w, h}, {cw, ch}};
    const std::uint8_t* sources[2] = {luma, chroma};
    const GLenum formats[2] = {GL_RED, GL_RG};
    for (int i = 0; i < 2; ++i)
    {
        if (m_textures[i])
        {
            glBindTexture(GL_TEXTURE_2D, m_textures[i]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sizes[i][0], sizes[i][1], formats[i], GL_UNSIGNED_BYTE, sources[i]);
        }
        else
        {
            m_textures[i] = CreatePlaneTexture(sizes[i][0], sizes[i][1], i == 0 ? GL_R8 : GL_RG8, formats[i], sources[i]);
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    m_textureWidth = w;
    m_textureHeight = h;

    m_program->Bind();
    for (int i = 0; i < 2; ++i)
    {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, m_textures[i]);
    }
    glActiveTexture(GL_TEXTURE0);
    // Drawn at the frame's own size, each pixel reads its luma texel at the texel's centre;
    // the half-size chroma plane stays filtered.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::optional<ScopedNearestSampler> nearestLuma;
    if (viewport[2] == w && viewport[3] == h) nearestLuma.emplace(0);
    m_program->Uniform("yTexture", 0);
    m_program->Uniform("uvTexture", 1);
    m_program->Uniform("uMultipliers", multipliers);
    m_program->Uniform("uRange", planes.limitedRange ? 1 : 0);
    m_program->Uniform("uFirstRowAtTop", firstRowAtTop);

    glBindVertexArray(m_vao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    CountFrameBudgetDraw();
    glBindVertexArray(0);
    for (int i = 1; i >= 0; --i)
    {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glUseProgram(0);
    glGetError();
    return true;
}
}  // namespace yuv
