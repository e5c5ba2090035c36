// Small drawing pieces shared by many windows: arrows, titled separators, texture thumbnails
// and tooltips, grouped-settings backgrounds and the vertical layout of node bodies.
#pragma once

#include <imgui.h>

#include <functional>
#include <string>

#include <glm/gtc/quaternion.hpp>

// What the thumbnail widgets need of a texture.
struct ThumbnailTexture
{
    ImTextureID id = nullptr;
    int width = 0;
    int height = 0;
};

// Saves a texture under a name as an image file and gives the written path; false on failure.
using TextureExporter = std::function<bool(const ThumbnailTexture&, const std::string& name, std::string& writtenPath)>;
// Opens a folder in the desktop's file browser.
using FolderOpener = std::function<void(const std::string& folder)>;
void SetThumbnailServices(TextureExporter exporter, FolderOpener opener);
// The transparency grid drawn behind thumbnails when the preference is on.
void SetTransparencyGrid(bool enabled, ThumbnailTexture grid);

// Returns false when nothing was drawn (transparent colour or shorter than 16 pixels).
bool DrawListArrow(ImDrawList* drawList, ImVec2 from, ImVec2 to, ImVec4 colour, float thickness);
void DrawArrowInWindow(ImVec2 from, ImVec2 to, ImVec4 colour, float thickness);
void SeparatorWithText(const char* format, ...) IM_FMTARGS(1);
void DrawTextureThumbnail(const ThumbnailTexture& texture, const std::string& exportName, bool* flip, float* width,
                          ImVec2* position, ImVec4* tint);
// The caption of a thumbnail.
std::string ThumbnailCaption(int width, int height);
void TextureTooltip(const ThumbnailTexture& texture, float maximumWidth);

// Node body layout, valid inside one window's frame.
class NodeBodySection
{
public:
    NodeBodySection();
    ~NodeBodySection();
    NodeBodySection(const NodeBodySection&) = delete;
    NodeBodySection& operator=(const NodeBodySection&) = delete;
};
ImVec2 GetNodeBodyCursor();
// Set by the node drawer before a node's own controls run: where its body starts (screen) and
// how wide it is on screen.
void SetNodeBodyCursor(ImVec2 cursor);
void SetNodeBodyWidth(float width);
float NodeBodyRowStep(float nominal);
void AdvanceNodeBodyCursor(float dy);
void NodeBodySeparator();

bool BeginSettingsPanel();
void EndSettingsPanel();

// Euler angles in degrees to the orientation quaternion, in the order GLM builds it.
glm::quat OrientationFromEulerDegrees(const glm::vec3& degrees);
