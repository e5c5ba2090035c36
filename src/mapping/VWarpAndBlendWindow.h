// "Warp and blend setup": the editor window of a Texture warp & blend node. A thin frame around
// its WarpAndBlend (a master-list object it removes when it goes): it shows the rendered output
// on the canvas, hands the object the picture's place and the edit colour, and lets the object
// draw and edit its points, boundaries and settings.
#pragma once

#include "ui/windows/VSetupWindow.h"

#include <cstdint>
#include <functional>

class WarpAndBlend;

// Files from before this "VersionTag" stored the object's keys directly in the window's JSON.
inline constexpr int64_t kWarpObjectMemberVersionTag = 202205111400;
// The "VersionTag" of the project file being read: -1 when no file is being read, 0 when the
// file has none; the shell installs it.
std::function<int64_t()>& GetWarpAndBlendFileVersionSource();
int64_t WarpAndBlendFileVersionTag();
// Whether this window JSON of the file being read keeps the object under "Warp". A file
// without a tag says nothing of its age, so there the window's own shape decides: a "Warp"
// member is the object's, and a window without one holds the object's keys itself.
bool WarpAndBlendUsesObjectMember(const JsonValue& window);

class VWarpAndBlendWindow : public VSetupWindow
{
public:
    explicit VWarpAndBlendWindow(WarpAndBlend* warp);
    // Releases the object's GPU resources and removes it from the master object list.
    ~VWarpAndBlendWindow() override;

    const char* GetName() override { return "Warp and blend setup"; }

    // {"EditCol": [r, g, b], "Warp": {"VXId", "VXType", the object's keys}}.
    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& value) override;
    bool UsesArrowKeys() override { return true; }

    void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    void DrawSidePanel(unsigned options) override;
    // Both hand the rubber band to the object, which applies it on the next canvas frame (with
    // Ctrl held it takes the enclosed points out of the selection).
    void SelectRect(const glm::vec2& start, const glm::vec2& end) override;
    void SelectRectAdd(const glm::vec2& start, const glm::vec2& end) override;
    bool IsOverlayRendered() override;
    // While "Render mesh" draws the grid into the output, the node says so in its status.
    bool BuildingHelpers() override { return IsOverlayRendered(); }

    // The shown picture of the last DrawCanvas, fractional.
    float DisplayedWidth = 0.0f;
    float DisplayedHeight = 0.0f;
    // The picture's upper-left corner on screen in the last DrawCanvas.
    glm::vec2 PictureOrigin{0.0f};
    WarpAndBlend* Warp = nullptr;  // held: a master-list object, removed by the destructor
};
