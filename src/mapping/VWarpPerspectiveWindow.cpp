#include "mapping/VWarpPerspectiveWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "mapping/WarpPerspectiveBase.h"

#include <imgui.h>
#include <rapidjson/document.h>

VWarpPerspectiveWindow::VWarpPerspectiveWindow(WarpPerspectiveBase* warp)
    : VSetupWindow("Perspective warp setup"), Warp(warp)
{
}

VWarpPerspectiveWindow::~VWarpPerspectiveWindow()
{
    Selection.clear();
    // At shut-down every object is released at once and the object goes by itself.
    if (Warp && IsObjectListed(Warp))
    {
        Warp->ReleaseGpuResources();
        RemoveObject(Warp);
    }
    Warp = nullptr;
}

void VWarpPerspectiveWindow::WriteJson(JsonWriter& writer)
{
    writer.StartObject();
    WriteEditColour(writer);
    if (Warp)
    {
        writer.Key("Warping");
        writer.StartObject();
        WriteObjectIdentity(*Warp, writer);
        Warp->WriteJson(writer);
        writer.EndObject();
    }
    writer.EndObject();
}

void VWarpPerspectiveWindow::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadEditColour(value);
    if (const JsonValue* warping = FindJsonMember("Warping", value); warping && Warp) Warp->ReadJson(*warping);
}

bool VWarpPerspectiveWindow::IsOverlayRendered() { return Warp && Warp->Render.Value(); }

void VWarpPerspectiveWindow::DrawSidePanel(unsigned options)
{
    (void)options;
    if (Warp) Warp->DrawSetupPanel();
}

void VWarpPerspectiveWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
{
    (void)size;
    (void)drawList;
    CanvasPosition = origin;
}

void VWarpPerspectiveWindow::SelectRect(const glm::vec2& start, const glm::vec2& end)
{
    (void)start;
    (void)end;
}

void VWarpPerspectiveWindow::ClearSelection()
{
    Selection.clear();
    if (Warp) Warp->Engine->DeselectControlPoint();
}

void VWarpPerspectiveWindow::MoveCorner(int32_t k, glm::vec2 step)
{
    (void)k;
    (void)step;
}
