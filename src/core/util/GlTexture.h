// A 2D GL texture shared between nodes by pointer: its name, size and internal format. It
// either owns its name (deleted with it) or shows the colour texture of a framebuffer, which
// it keeps alive for as long as anyone holds the texture. Main thread only.
#pragma once

#include "core/util/FileSystemHelpers.h"
#include "core/util/GlFbo.h"

#include <memory>

class GlTexture
{
public:
    // An empty RGBA texture of the size and format; null when GL refuses it.
    static std::shared_ptr<GlTexture> Create(int width, int height, unsigned internalFormat);
    // The framebuffer's colour texture; null for a null framebuffer.
    static std::shared_ptr<GlTexture> OfFramebuffer(const GlFboRef& fbo);
    // A texture owned elsewhere, described only; it is not deleted here.
    static std::shared_ptr<GlTexture> Wrap(unsigned id, int width, int height, unsigned internalFormat);
    ~GlTexture();
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;

    unsigned GetId() const { return m_id; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    unsigned GetInternalFormat() const { return m_format; }
    GlTextureView View() const { return {m_id, m_width, m_height}; }
    // The framebuffer whose colour texture this is, else null.
    const GlFboRef& Framebuffer() const { return m_fbo; }

private:
    GlTexture(unsigned id, int width, int height, unsigned format, bool owned)
        : m_id(id), m_width(width), m_height(height), m_format(format), m_owned(owned) {}
    unsigned m_id;
    int m_width;
    int m_height;
    unsigned m_format;
    bool m_owned;
    GlFboRef m_fbo;
};

using GlTextureRef = std::shared_ptr<GlTexture>;
