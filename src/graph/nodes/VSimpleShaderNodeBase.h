// The base of texture nodes that run one program over one texture: an "Input" and an "Output"
// texture pin, a render target of the input's size, bypass, re-rendering only when the input's
// change counter or the node's parameters changed, and the preview. A derived node supplies the
// program and its uniforms and says whether its parameters changed.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"
#include "render/shaders/GlDraw.h"

class VTextureInput;
class VTextureOutput;

// Draws the rectangle (x0, y0)-(x1, y1), in pixels of a target of width x height with the
// origin at its upper left, through the bound program, with texture coordinates uvUpperLeft at
// the upper-left and uvLowerRight at the lower-right corner. The program gets its position in
// "ciPosition", its coordinate in "ciTexCoord0" and the window matrix in
// "ciModelViewProjection". The caller binds the target, the program and its textures.
void DrawProgramRectangle(unsigned program, float targetWidth, float targetHeight, float x0, float y0, float x1,
                          float y1, float u0 = 0.0f, float v0 = 1.0f, float u1 = 1.0f, float v1 = 0.0f);

// Binds the target cleared to transparent, with a viewport of its size and premultiplied
// blending, and makes the built-in texture program current with the texture on unit 0; the
// caller sets the matrices and draws, inside its own saved draw state. Null when the program is
// not there (nothing bound).
GlProgramRef BeginTextureDraw(const GlFbo& target, unsigned texture);

// Clears the target to transparent and draws the area of the texture (texture coordinates, y
// up; the whole texture by default) over all of the target through the built-in texture
// program, with premultiplied blending; the context's draw state and matrices come back
// afterwards. False when the program is not there (nothing drawn).
bool DrawTextureIntoTarget(const GlFbo& target, unsigned texture, const GlRect& area = GlRect{0.0f, 0.0f, 1.0f, 1.0f});

// The column-major window matrix of a target of the size, origin at the upper left.
void WindowMatrix(float width, float height, float out[16]);

class VSimpleShaderNodeBase : public VLayerNode
{
public:
    VSimpleShaderNodeBase(uint32_t id, const glm::vec2& position, int32_t typeId);
    ~VSimpleShaderNodeBase() override;

    void Update(VLayerNode* loopSource) override;
    void UpdateVramUsage() override;
    void DrawNodeUi() override;
    // A node that did not run this frame lets go of its render target.
    void OnFrameEnd() override;
    virtual NodeTextureRef GetPreviewTexture();

    // Draws the texture through the node's program into the render target; false when there
    // was no program or no target (nothing drawn).
    virtual bool RenderShader(const NodeTexture& texture);
    // Whether the parameters changed since the last call; true unless the node can tell.
    virtual bool ParametersChanged() { return true; }
    // Binds the node's uniforms and returns its program; 0 when it has none (nothing drawn).
    virtual unsigned ApplyUniforms() = 0;
    // Whether the program reads the input only at the pixel centres of the target (true for
    // colour operations and mirroring); such nodes sample without filtering, the others
    // bilinear, and both held at the picture's edges.
    virtual bool SamplesPixelCentres() const { return true; }

    // Drops the render target and empties the output.
    void ReleaseRenderTarget();

    VTextureInput* inputPin = nullptr;
    int32_t lastCounter = -1;
    VTextureOutput* outputPin = nullptr;
    GlFboRef renderTarget;
    NodeTextureRef targetTexture;  // the render target's colour texture, shared with the output
    bool renderPending = false;
    int32_t renderCount = 0;     // draws so far, for the node's figures
};
