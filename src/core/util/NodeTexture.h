// The picture a texture pin carries between nodes, shared by pointer: a 2D GL texture's name,
// size and internal format. It either owns its name (deleted with it), or shows the colour
// texture of a framebuffer or a texture owned elsewhere, which it keeps alive for as long as
// anyone holds it. Main thread only.
#pragma once

#include "core/util/FileSystemHelpers.h"
#include "core/util/GlFbo.h"

#include <glm/vec4.hpp>

#include <memory>

class NodeTexture
{
public:
    // An empty RGBA texture of the size and format; null when GL refuses it.
    static std::shared_ptr<NodeTexture> Create(int width, int height, unsigned internalFormat);
    // The framebuffer's colour texture; null for a null framebuffer.
    static std::shared_ptr<NodeTexture> OfFramebuffer(const GlFboRef& fbo);
    // A texture owned elsewhere; keepAlive (may be null) is held as long as this is.
    static std::shared_ptr<NodeTexture> Wrap(unsigned id, int width, int height, unsigned internalFormat,
                                             std::shared_ptr<const void> keepAlive = nullptr);
    // A texture owned elsewhere that holds one colour in every texel for as long as it lives
    // (the 1 x 1 default textures).
    static std::shared_ptr<NodeTexture> WrapUniform(unsigned id, int width, int height, unsigned internalFormat,
                                                    const glm::vec4& colour);
    ~NodeTexture();
    NodeTexture(const NodeTexture&) = delete;
    NodeTexture& operator=(const NodeTexture&) = delete;

    unsigned GetId() const { return m_id; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    unsigned GetInternalFormat() const { return m_format; }
    GlTextureView View() const { return {m_id, m_width, m_height}; }
    // The framebuffer whose colour texture this is, else null.
    const GlFboRef& Framebuffer() const { return m_fbo; }
    // The framebuffer's generation (GlFbo::Generation); 0 for any other texture, whose
    // picture may change at any time without notice.
    uint64_t ContentGeneration() const { return m_fbo ? m_fbo->Generation() : 0; }
    // Every pixel's alpha is known to be 1: a framebuffer's picture its drawer said so of
    // (GlFbo::MarkOpaque), or a texture without alpha.
    bool KnownOpaque() const;
    // Every texel is known to hold this one colour: a uniform texture, or a framebuffer whose
    // drawer said so (GlFbo::MarkUniform) and that was not drawn into since.
    bool KnownUniform(glm::vec4& colour) const;

private:
    NodeTexture(unsigned id, int width, int height, unsigned format, bool owned)
        : m_id(id), m_width(width), m_height(height), m_format(format), m_owned(owned) {}
    unsigned m_id;
    int m_width;
    int m_height;
    unsigned m_format;
    bool m_owned;
    GlFboRef m_fbo;
    std::shared_ptr<const void> m_keepAlive;
    bool m_uniform = false;
    glm::vec4 m_uniformColour{0.0f};
};

using NodeTextureRef = std::shared_ptr<NodeTexture>;

// A copy of a picture in the one internal format into a target of the other keeps every
// value: the same format, or an opaque RGB picture into RGBA (its alpha reads 1 either way).
bool CopyKeepsEveryValue(unsigned contentFormat, unsigned targetFormat);
