// Texture nodes that turn six cube faces into one panoramic texture: "To equirectangular map"
// projects them onto a latitude-longitude map, "To cube map" lays them out as a horizontal
// cross (Left, Front, Right, Back in the middle row, Bottom below Front, Top above). A face
// without a texture is opaque black. They have no single input to pass through, so they
// render at every update and ignore bypass.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <array>

class VTextureInput;
class VTextureOutput;
class VVec2Input;
class VXResolutionInput;

inline constexpr int kToEquirectangularMapNodeType = 91;
inline constexpr int kToCubeMapNodeType = 109;

class VCubeFacesNode : public VLayerNode
{
public:
    // Face order of the pins after "Resolution".
    static constexpr const char* kFaceNames[6] = {"Front", "Back", "Bottom", "Top", "Left", "Right"};

    VCubeFacesNode(uint32_t id, const glm::vec2& position, int32_t typeId, int programId, const char* outputName);
    ~VCubeFacesNode() override;

    void Update(VLayerNode* loopSource) override;
    void UpdateVramUsage() override;
    void DrawNodeUi() override;
    // A node that did not run this frame lets go of its framebuffer; the size stays stored.
    void OnFrameEnd() override;
    void Release();

    VXResolutionInput* resolutionPin;
    std::array<VTextureInput*, 6> facePins{};
    VTextureOutput* outputPin = nullptr;
    GlFboRef renderTarget;
    NodeTextureRef targetTexture;
    glm::ivec2 storedSize{4096, 2048};
    int32_t renderCount = 0;

protected:
    // Uniforms beyond the six faces.
    virtual void ApplyExtraUniforms(const class GlProgram& program) { (void)program; }

private:
    void Render();
    int m_programId;
};

class VCubeMapToEquirectMapNode : public VCubeFacesNode
{
public:
    VCubeMapToEquirectMapNode(uint32_t id, const glm::vec2& position);
    // Read and handed to the program as "topPan", which the projection does not use.
    VVec2Input* topPanPin;

protected:
    void ApplyExtraUniforms(const GlProgram& program) override;
};

class VToCubeMapNode : public VCubeFacesNode
{
public:
    VToCubeMapNode(uint32_t id, const glm::vec2& position);
};

VLayerNode* MakeToEquirectangularMapNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeToCubeMapNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
