// Source nodes that turn text into a texture. "String to texture" draws one line of its
// "String" in a chosen installed font, size and colours into a texture exactly as large as the
// line; it draws again only when the text, a colour, the size or the face changed. "Texture
// label" draws a test card of its "Resolution": a grid of lines and circles around the centre,
// an emblem in each corner and the title with its subtitle filling about half the card.
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/ValuePins.h"

#include <cstdint>
#include <string>
#include <vector>

class VIntegerInput;
class VStringInput;
class VTextureOutput;
class VXResolutionInput;

inline constexpr int kStringToTextureNodeType = 7;
// Not 71: every node's Name has that id, and a record of the face would reach the name.
inline constexpr int kStringToTextureFacePropertyId = 221;
inline constexpr int kTextureLabelNodeType = 87;

class VStringToTextureNode : public VLayerNode
{
public:
    // Texts are cut to this many bytes before they are drawn (a character may be split: the
    // cut part is not drawn), and sizes held to kMaxFontSize.
    static constexpr size_t kMaxTextLength = 64;
    static constexpr int kMaxFontSize = 1024;
    static constexpr const char* kFallbackFace = "Arial";

    VStringToTextureNode(uint32_t id, const glm::vec2& position);

    void Update(VLayerNode* loopSource) override;
    // While bypassed the texture is let go.
    void RefreshStatus() override;
    // "Max length", "Max font size", the "Font face" drop-down and the "String" field.
    void DrawSettings() override;
    void DrawNodeUi() override;
    // A face an undo, a redo or a peer brings that is not installed becomes the fallback face.
    void OnPropertyChanged(int propertyId) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    NodeTextureRef GetPreviewTexture() const;

    VXSizedStringProperty<64> Face;
    VStringInput* stringPin;
    VColorInput* fontColorPin;
    VColorInput* backgroundColorPin;
    VIntegerInput* fontSizePin;
    VTextureOutput* outputPin;

    std::string lastString = "String";
    PinColor lastFontColor{}, lastBackgroundColor{};
    int32_t lastFontSize = 32;
    std::string lastFace = kFallbackFace;
    bool needsRender = true;
    NodeTextureRef texture;
    int32_t renderCount = 0;
    // The family the last picture was drawn in (another one when the face is not installed).
    std::string drawnFamily;

private:
    void Render();
    std::string mReportedSubstitute;
};

VLayerNode* MakeStringToTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);

// A test card of width x height, top row first, straight RGBA8.
struct LabelCard
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    int textSize = 0;  // the title's font size the fitting stopped at; 0 without text
    int textWidth = 0, textHeight = 0;
};

class VTextureLabelNode : public VLayerNode
{
public:
    static constexpr PinColor kBackground{0.16f, 0.16f, 0.2f, 1.0f};
    static constexpr int kEmblemSize = 69;

    VTextureLabelNode(uint32_t id, const glm::vec2& position);
    ~VTextureLabelNode() override;

    void Update(VLayerNode* loopSource) override;
    void UpdateVramUsage() override;
    void DrawNodeUi() override;
    void WriteData(JsonWriter& writer) override;
    NodeTextureRef GetPreviewTexture() const { return framebufferTexture; }

    // The card in the line colour (red, green, blue of the interface's text colour) at the
    // interface scale: grid step W / 16, seven circles, the corner emblems, and the title
    // (size s) over the subtitle (size s / 2) for the first s = 16, 32, ... whose block is at
    // least half the card's width or height, tinted once more by the line colour.
    static LabelCard ComposeCard(int width, int height, const std::string& title, const std::string& subtitle,
                                 const PinColor& lineColor, float uiScale);
    // The interface's text colour with alpha 1 (white without an interface).
    static PinColor LineColor();

    VXResolutionInput* resolutionPin;
    VStringInput* titlePin;
    VStringInput* subtitlePin;
    VTextureOutput* outputPin;

    glm::ivec2 lastResolution{1, 1};
    std::string lastTitle, lastSubtitle;
    GlFboRef framebuffer;
    NodeTextureRef framebufferTexture;
    int32_t renderCount = 0;

private:
    void Render();
};

VLayerNode* MakeTextureLabelNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
