// A GL texture owned by one handle (2D or 3D), with the size and format it was made with.
// Needs the current GL context for its whole life.
#pragma once

#include <memory>

class GlTexture
{
public:
    struct Format
    {
        unsigned internalFormat = 0x8058;  // GL_RGBA8
        unsigned dataFormat = 0x1908;      // GL_RGBA
        unsigned dataType = 0x1401;        // GL_UNSIGNED_BYTE
        unsigned minFilter = 0x2601;       // GL_LINEAR
        unsigned magFilter = 0x2601;
        unsigned wrap = 0x812F;            // GL_CLAMP_TO_EDGE
    };
    // Null when the size is outside 1..GL_MAX_TEXTURE_SIZE or GL refuses it. pixels may be
    // null (contents undefined); rows are tightly packed, first row at v = 0.
    static std::shared_ptr<GlTexture> Create2D(int width, int height, const void* pixels, const Format& format);
    static std::shared_ptr<GlTexture> Create2D(int width, int height, const void* pixels);
    static std::shared_ptr<GlTexture> Create3D(int width, int height, int depth, const void* pixels, const Format& format);
    ~GlTexture();
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;

    unsigned GetId() const { return m_id; }
    unsigned GetTarget() const { return m_target; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetDepth() const { return m_depth; }
    const Format& GetFormat() const { return m_format; }
    // Binds to texture unit `unit`.
    void Bind(int unit = 0) const;

private:
    GlTexture() = default;
    unsigned m_id = 0, m_target = 0;
    int m_width = 0, m_height = 0, m_depth = 1;
    Format m_format;
};

using GlTextureRef = std::shared_ptr<GlTexture>;

// Binds a bare texture name (an FBO's colour texture) to a unit as GL_TEXTURE_2D.
void BindTexture2D(unsigned texture, int unit);

// A sampler of its own (one filter for minification and magnification, one wrap) bound to a
// texture unit for its scope, so that the shared texture keeps its own filter and wrap for its
// other readers: a draw reads the texture the way it needs whichever node made it.
class ScopedSampler
{
public:
    ScopedSampler(int unit, unsigned filter, unsigned wrap);
    ~ScopedSampler();
    ScopedSampler(const ScopedSampler&) = delete;
    ScopedSampler& operator=(const ScopedSampler&) = delete;

private:
    int m_unit;
    unsigned m_sampler = 0;
};

// Nearest filtering: a draw that reads each texel at its own pixel centre gets the same values
// from it as from linear filtering, for a fraction of the work on a software GL.
class ScopedNearestSampler : public ScopedSampler
{
public:
    explicit ScopedNearestSampler(int unit, unsigned wrap = 0x812F /* GL_CLAMP_TO_EDGE */)
        : ScopedSampler(unit, 0x2600 /* GL_NEAREST */, wrap)
    {
    }
};
