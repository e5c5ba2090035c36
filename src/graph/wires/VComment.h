// A comment box on a node canvas: a coloured, titled box that groups and annotates nodes, in a
// node window or in the Devices window. It holds its title (Name), description (Notes), colour,
// position and size, draws itself, offers a small properties panel and writes and reads its
// JSON record. Selecting, moving and resizing it belong to the window that holds it.
#pragma once

#include "core/object/VXProperty.h"
#include "core/object/VXTimelineElement.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <rapidjson/fwd.h>

struct ImDrawList;
class JsonWriter;
class LayerNodeWindow;
using JsonValue = rapidjson::Value;

inline constexpr uint32_t kCommentColourPropertyId = 70;

class VComment : public VXTimelineElement
{
public:
    // The position is floored to the snap grid of the UI unit (negative positions round down).
    VComment(uint32_t requestedId, VXObjectType kind, const glm::vec2& position, const glm::vec2& size,
             const glm::vec4& colour);

    const char* GetName() override { return nullptr; }
    void OnPropertyChanged(int) override {}
    // The box on the current node canvas (CurrentNodeCanvas): body, title band, outline, the
    // title (or its inline editor), the description and the two resize grips.
    void Draw(ImDrawList* drawList);
    void DrawProperties() override;
    void WriteJson(JsonWriter& writer) override;
    // Missing members keep their values; a malformed one is logged and skipped.
    void ReadJson(const JsonValue& value);

    glm::vec2 titleSize{0.0f};
    VXProperty<glm::vec4> colour;
    bool editingTitle = false;
    int32_t resizeMode = 0;  // 0 none, 1 top-left grip, 2 bottom-right grip
    // The node window that holds the comment; null for comments of the Devices window.
    LayerNodeWindow* ownerWindow = nullptr;
};
