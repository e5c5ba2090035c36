// Arrows, separators, thumbnails, node body layout and settings panels.
#include "ui/DrawingHelpers.h"

#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace
{
// Draws widgets shared by many windows straight into ImGui draw lists and moves the layout cursor
// by hand. The variables here carry state between calls: services and grid are set beforehand and
// read by the thumbnails, the body cursor and width link the node body functions, and the panel
// start passes from BeginSettingsPanel to EndSettingsPanel. None of it is locked, and there is one
// copy for all windows, so bodies and panels are laid out one at a time.
TextureExporter gExporter;
FolderOpener gOpener;
bool gGridOn = false;
ThumbnailTexture gGrid;
ImVec2 gBodyCursor{0, 0};
float gBodyWidth = 0.0f;
ImVec2 gPanelStart{0, 0};

// Without a current window the zoom counts as 8.
float Zoom() { return CurrentWindow ? CurrentWindow->view->zoomLevel : 8.0f; }
}  // namespace

void SetThumbnailServices(TextureExporter exporter, FolderOpener opener)
{
    gExporter = std::move(exporter);
    gOpener = std::move(opener);
}

void SetTransparencyGrid(bool enabled, ThumbnailTexture grid)
{
    gGridOn = enabled;
    gGrid = grid;
}

bool DrawListArrow(ImDrawList* dl, ImVec2 from, ImVec2 to, ImVec4 colour, float thickness)
{
    const ImU32 col = ImGui::GetColorU32(colour);
    // Tests the packed colour, which includes the style's alpha, so a fully faded window skips the
    // arrow too.
    if (((col >> IM_COL32_A_SHIFT) & 0xff) == 0) return false;
    const ImVec2 d = to - from;
    // The head's sides are 16 pixels long, so a shorter arrow would have a head reaching back past
    // its start.
    if (std::sqrt(d.x * d.x + d.y * d.y) < 16.0f) return false;
    dl->PathLineTo(from + ImVec2(0.5f, 0.5f));
    dl->PathLineTo(to + ImVec2(0.5f, 0.5f));
    dl->PathStroke(col, 0, thickness);
    const float theta = std::atan2(d.y, d.x);
    // The head's back corners lie 0.3 radians either side of the shaft. For an arrow pointing
    // right they are about 15.3 pixels behind the tip and 4.7 above and below it.
    const ImVec2 a = to - ImVec2(std::cos(theta + 0.3f), std::sin(theta + 0.3f)) * 16.0f;
    const ImVec2 b = to - ImVec2(std::cos(theta - 0.3f), std::sin(theta - 0.3f)) * 16.0f;
    dl->AddTriangleFilled(to, a, b, col);
    return true;
}

void DrawArrowInWindow(ImVec2 from, ImVec2 to, ImVec4 colour, float thickness)
{
    DrawListArrow(ImGui::GetWindowDrawList(), from, to, colour, thickness);
}

void SeparatorWithText(const char* format, ...)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const float x0 = window->DC.CursorPos.x;
    const float x1 = x0 + ImGui::GetContentRegionAvail().x;
    ImGuiContext& g = *GImGui;
    va_list args;
    va_start(args, format);
    // The text lives in ImGui's shared scratch buffer, so it must be measured and drawn before
    // anything else formats into that buffer.
    const int len = ImFormatStringV(g.TempBuffer, IM_ARRAYSIZE(g.TempBuffer), format, args);
    va_end(args);
    const char* text = g.TempBuffer;
    const ImVec2 ts = ImGui::CalcTextSize(text, text + len, false);
    // The rule runs through the middle of the text: at a text height of 14 the text starts 7 down,
    // the rule lies at 14 and the cursor moves 28.
    const float y = window->DC.CursorPos.y + ts.y;
    const float c = (x0 + x1) * 0.5f;
    const float pad = g.Style.FramePadding.x;
    window->DrawList->AddLine(ImVec2(x0, y), ImVec2(c - ts.x * 0.5f - pad, y), PaletteColorU32(83), 1.0f);
    window->DrawList->AddLine(ImVec2(c + ts.x * 0.5f + pad, y), ImVec2(x1, y), PaletteColorU32(83), 1.0f);
    window->DrawList->AddText(ImVec2(c - ts.x * 0.5f, window->DC.CursorPos.y + ts.y * 0.5f),
                              ImGui::GetColorU32(ImGuiCol_Text), text, text + len);
    window->DC.CursorPos.y += ts.y * 2.0f;
}

std::string ThumbnailCaption(int width, int height)
{
    char buf[128];
    // 1920 x 1080 gives "Aspect: 1.78"; a zero height gives 0.00 instead of a division by zero.
    std::snprintf(buf, sizeof(buf), "%d x %d px\nAspect: %.2f", width, height,
                  height != 0 ? static_cast<double>(width) / height : 0.0);
    return buf;
}

// Draws the grid, image and caption directly, then lays an invisible button over the image to
// catch the right click that opens the export menu. Null flip, width, position or tint select
// defaults.
void DrawTextureThumbnail(const ThumbnailTexture& tex, const std::string& exportName, bool* flip, float* width,
                          ImVec2* position, ImVec4* tint)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!tex.id || tex.width <= 0 || tex.height <= 0 || window->SkipItems) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::string caption = ThumbnailCaption(tex.width, tex.height);
    const float h = ImGui::GetTextLineHeightWithSpacing() * 0.5f;
    float w = width ? *width : 0.0f;
    ImVec2 min;
    // A null width or one below 1 fits the image to the available region, and position is then
    // ignored.
    if (w < 1.0f)
    {
        w = ImGui::GetContentRegionAvail().x - 2.0f * style.ItemSpacing.x;
        min = window->DC.CursorPos;
    }
    else
        min = position ? ImVec2(position->x, position->y + h) : window->DC.CursorPos;
    const float height = w * tex.height / tex.width;
    const ImVec2 max = min + ImVec2(w, height);
    ImDrawList* dl = window->DrawList;
    // Drawn before the image so that it shows through transparent parts. A thumbnail 128 wide over
    // a 256 wide grid takes half of it; a larger one stretches the whole grid.
    if (gGridOn && gGrid.id && gGrid.width > 0 && gGrid.height > 0)
        dl->AddImage(gGrid.id, min, max, ImVec2(0, 0),
                     ImVec2(std::min(1.0f, w / gGrid.width), std::min(1.0f, height / gGrid.height)));
    const ImVec4 t = tint ? *tint : ImVec4(1, 1, 1, 1);
    const bool flipped = flip && *flip;
    // Unflipped, v runs from 1 at the top to 0 at the bottom; flip turns that round.
    dl->AddImage(tex.id, min, max, flipped ? ImVec2(0, 0) : ImVec2(0, 1), flipped ? ImVec2(1, 1) : ImVec2(1, 0),
                 ImGui::GetColorU32(t));
    const ImVec2 capPos(min.x, max.y + h);
    dl->AddText(capPos, PaletteColorU32(2), caption.c_str());
    const float capH = ImGui::CalcTextSize(caption.c_str()).y;
    const ImVec2 after(min.x, max.y + h + capH + h);

    ImGui::SetCursorScreenPos(min);
    ImGui::InvisibleButton("imageThumbnailPreview", ImVec2(w, height));
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("preview_image_button");
    PushUiSpacing(8.0f);
    ImGui::PushFont(UiFont(UiFont_Default));
    if (ImGui::BeginPopup("preview_image_button", ImGuiWindowFlags_NoMove))
    {
        if (ImGui::MenuItem("Export"))
        {
            std::string written;
            // The folder opens only after a successful export: "/a/b/x.png" opens "/a/b", and a
            // path without a slash is passed whole.
            if (gExporter && gExporter(tex, exportName, written) && gOpener)
            {
                const size_t slash = written.find_last_of('/');
                gOpener(slash == std::string::npos ? written : written.substr(0, slash));
            }
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::PopFont();
    PopUiSpacing();
    // The popup code leaves the cursor under the button, so it is set below the caption here.
    ImGui::SetCursorScreenPos(after);
}

void TextureTooltip(const ThumbnailTexture& tex, float maximumWidth)
{
    if (tex.width <= 0 || tex.height <= 0) return;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 8));
    ImGui::BeginTooltip();
    // Shrinks but never enlarges: 512 x 256 with a maximum of 200 shows as 200 x 100.
    const float w = std::min(maximumWidth, static_cast<float>(tex.width));
    const float h = w * tex.height / tex.width;
    // Taken before the image, which moves the cursor, so that the frame lands on it.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Image(tex.id, ImVec2(w, h), ImVec2(0, 1), ImVec2(1, 0));
    ImGui::GetWindowDrawList()->AddRect(p, p + ImVec2(w, h), PaletteColorU32(30));
    ImGui::EndTooltip();
    ImGui::PopStyleVar(2);
}

float NodeBodyRowStep(float nominal)
{
    // Zoom 12 keeps the nominal size; at zoom 8 a nominal 24 becomes 16. A zero step falls back to
    // one text row.
    const float step = Zoom() / 12.0f * nominal;
    if (step == 0.0f) return ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
    return step;
}

NodeBodySection::NodeBodySection()
{
    // Replaces any cursor set earlier with ImGui's current one. The width is not touched, so it
    // must be set before the separator is drawn.
    gBodyCursor = ImGui::GetCursorScreenPos();
    gBodyCursor.y += NodeBodyRowStep(UiMetrics[3]);
    ImGui::SetCursorScreenPos(gBodyCursor);
    NodeBodySeparator();
}

NodeBodySection::~NodeBodySection()
{
    // Continues from the shared body cursor, not ImGui's, so controls that moved only the latter
    // do not lengthen the section.
    gBodyCursor.y += NodeBodyRowStep(UiMetrics[3] + UiMetrics[6]);
    ImGui::SetCursorScreenPos(gBodyCursor);
}

ImVec2 GetNodeBodyCursor() { return gBodyCursor; }
void SetNodeBodyCursor(ImVec2 cursor) { gBodyCursor = cursor; }
void SetNodeBodyWidth(float width) { gBodyWidth = width; }

void AdvanceNodeBodyCursor(float dy)
{
    // Zero means one text row; other values are screen pixels, not scaled by the zoom.
    gBodyCursor.y += dy == 0.0f ? ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y : dy;
    ImGui::SetCursorScreenPos(gBodyCursor);
}

void NodeBodySeparator()
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const float y = window->DC.CursorPos.y;
    const ImRect bb(ImVec2(gBodyCursor.x, y), ImVec2(gBodyCursor.x + gBodyWidth, y + 1.0f));
    if (!ImGui::ItemAdd(bb, 0)) return;
    window->DrawList->AddLine(bb.Min, ImVec2(bb.Max.x, bb.Min.y), PaletteColorU32(83), 1.0f);
    // Moves ImGui's cursor alone; the next AdvanceNodeBodyCursor starts again from the body
    // cursor.
    window->DC.CursorPos.y += ImGui::GetStyle().ItemSpacing.y;
}

bool BeginSettingsPanel()
{
    gPanelStart = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(gPanelStart.x, gPanelStart.y + 2.0f * ImGui::GetStyle().FramePadding.y));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The background's height is known only at the end, so the contents go to channel 1 and the
    // background later to channel 0 beneath them. Each begin needs its end in the same window, and
    // panels cannot nest, as the start position and the split are single.
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    return true;
}

void EndSettingsPanel()
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->ChannelsSetCurrent(0);
    const ImVec2 cur = ImGui::GetCursorScreenPos();
    dl->AddRectFilled(gPanelStart, ImVec2(gPanelStart.x + ImGui::GetContentRegionAvail().x, cur.y),
                      ImGui::GetColorU32(UiPalette.floats[27]));
    dl->ChannelsMerge();
    // With padding 3, a panel starting at 100 has contents from 106; if they end at 150, the
    // background covers 100 to 150 and the next item starts at 156.
    ImGui::SetCursorScreenPos(ImVec2(gPanelStart.x, cur.y + 2.0f * ImGui::GetStyle().FramePadding.y));
}

glm::quat OrientationFromEulerDegrees(const glm::vec3& degrees)
{
    // Degrees to radians. The half-angle products below turn about x first, then y, then z; (0, 0,
    // 90) gives w and z of about 0.707, and zero angles give the identity.
    const glm::vec3 r = degrees * 0.017453292f;
    const float cx = std::cos(r.x * 0.5f), sx = std::sin(r.x * 0.5f);
    const float cy = std::cos(r.y * 0.5f), sy = std::sin(r.y * 0.5f);
    const float cz = std::cos(r.z * 0.5f), sz = std::sin(r.z * 0.5f);
    glm::quat q;
    q.w = cx * cy * cz + sx * sy * sz;
    q.x = sx * cy * cz - cx * sy * sz;
    q.y = cx * sy * cz + sx * cy * sz;
    q.z = cx * cy * sz - sx * sy * cz;
    return q;
}
