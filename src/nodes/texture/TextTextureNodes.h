// Source nodes that turn text into a texture. "String to texture" draws one line of its
// "String" in a chosen installed font, size and colours into a texture exactly as large as the
// line; it draws again only when the text, a colour, the size or the face changed.
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/ValuePins.h"

#include <string>

class VIntegerInput;
class VStringInput;
class VTextureOutput;

inline constexpr int kStringToTextureNodeType = 7;
inline constexpr int kStringToTextureFacePropertyId = 71;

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
