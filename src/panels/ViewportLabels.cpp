// The stage objects' icons and labels over the viewport picture, the selected object's label
// with its content thumbnail, and the status text box.
#include "panels/ViewportLabels.h"

#include "core/util/ClusterLink.h"
#include "core/util/MachineSelection.h"
#include "core/util/NodeTexture.h"
#include "stage/ContentDrawing.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportOverlayMarks.h"
#include "stage/ViewportPicking.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/VpCaptureDevice.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/ProjectorCalibrationLink.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace
{
constexpr std::size_t kLabelLimit = 48;

// Kinds drawn with an icon of their own (a 3D model only while its file is missing).
int ViewportLabelsKindIcon(const ViewportActor& object)
{
    switch (object.Type)
    {
    case ViewportActorType_NullObject: return 35;
    case ViewportActorType_ZovAdaruSystem: return 101;
    case ViewportActorType_VortrackSystem: return 65;
    case ViewportActorType_OkulSystem: return 75;
    case ViewportActorType_Model3D: return ModelMissing(object) ? ViewportActorTypeIcon(ViewportActorType_Model3D) : -1;
    default: return -1;
    }
}
// The palette colour the windows write their warnings in.
constexpr int kMissingModelPaletteColour = 13;
// The not-on-this-machine sign and the closed padlock, as the timeline's layers and lanes show
// them.
constexpr int kIconExcluded = 45;
constexpr int kIconLocked = 3;

bool InheritedOrOwn(const ViewportActor& object, uint32_t propertyId, bool own)
{
    if (own) return true;
    bool inherited = false;
    return GetInheritedActorFlag(&object, propertyId, inherited) && inherited;
}

ImU32 ObjectColour(const ViewportActor& object)
{
    const glm::vec3 c = object.Color.current;
    return ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, 1.0f));
}

// The error colour of the tracking systems' lost trackers.
constexpr ImU32 kErrorLabelColour = IM_COL32(237, 28, 36, 255);

void DrawLabelBox(ImDrawList* draw, ImVec2 centre, const std::string& text, bool error)
{
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 min(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f);
    draw->AddRectFilled(ImVec2(min.x - 2.0f, min.y - 2.0f), ImVec2(min.x + size.x + 2.0f, min.y + size.y + 2.0f),
                        IM_COL32(0, 0, 0, 160), 2.0f);
    draw->AddText(min, error ? kErrorLabelColour : ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
}
// A projector's or Okul camera's pose setup whose helper spheres show their labels: each of its
// points numbered from 01 where it stands.
void QueuePosePointLabels(ViewportActor& object, std::vector<ViewportLabelEntry>& labels)
{
    if (object.Type != ViewportActorType_Projector && object.Type != ViewportActorType_Okul) return;
    auto* device = dynamic_cast<VpCaptureDevice*>(&object);
    PoseEstimationSetup* setup = device ? device->GetPoseSetup() : nullptr;
    if (!setup) return;
    std::vector<glm::vec3> points;
    if (!GetProjectorCalibrationLink().PosePointPositions(*setup, points)) return;
    for (size_t i = 0; i < points.size(); ++i)
    {
        ViewportLabelEntry entry;
        entry.position[0] = points[i].x;
        entry.position[1] = points[i].y;
        entry.position[2] = points[i].z;
        char text[16];
        std::snprintf(text, sizeof text, "%02d", static_cast<int>(i + 1));
        entry.text = text;
        entry.objectId = object.VXId();
        labels.push_back(std::move(entry));
    }
}
// A surface that shows its content areas: each area's letter, with the name of the object
// whose picture it shows, at the area's centre on the surface.
void QueueContentAreaLabels(ViewportActor& object, std::vector<ViewportLabelEntry>& labels)
{
    if (!object.CarriesContentAreas() || !object.ShowContentAreas.current || !object.ContentSources) return;
    const glm::vec2 resolution(object.ContentSources->GetResolution());
    for (OutputContentArea* area : object.ContentSources->Blocks)
    {
        if (!area) continue;
        const glm::vec2 centre = glm::vec2(area->UlDock.Value()) + 0.5f * glm::vec2(area->Resolution.Value());
        glm::vec3 world;
        // A mesh that carries no picture there (a model without texture coordinates) still
        // names its areas, at the object's own place.
        if (!object.ContentPointOnSurface(centre / resolution, world)) world = object.GetWorldPosition();
        // The area's name as every other window gives it ("AA" after "Z"), then its source's.
        const ViewportActor* source = area->InputArea ? area->InputArea->Object : nullptr;
        std::string text = area->LetterText();
        if (source) text += std::string(" (") + source->Name.Text() + ")";
        ViewportLabelEntry entry;
        entry.position[0] = world.x;
        entry.position[1] = world.y;
        entry.position[2] = world.z;
        entry.text = std::move(text);
        entry.objectId = object.VXId();
        labels.push_back(std::move(entry));
    }
}
}  // namespace

const std::vector<int32_t>& OverlayKinds(bool hideVirtualObjects)
{
    static const std::vector<int32_t> all = {12, 6, 7, 16, 13, 9, 11, 15, 1, 14, 4, 3, 17, 18, 19};
    static const std::vector<int32_t> real = [] {
        std::vector<int32_t> kinds = all;
        std::erase_if(kinds, IsVirtualObjectKind);
        return kinds;
    }();
    return hideVirtualObjects ? real : all;
}

std::string ObjectLabelText(const std::string& name, bool hasNote)
{
    std::string text = hasNote ? "*" + name : name;
    if (text.size() <= kLabelLimit) return text;
    std::size_t cut = kLabelLimit;
    // Step back over UTF-8 continuation bytes so a character is never split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) --cut;
    text.resize(cut);
    return text;
}

std::vector<ViewportLabelEntry>& QueuedViewportLabels()
{
    static std::vector<ViewportLabelEntry> labels;
    return labels;
}

std::vector<ViewportLabelEntry> DrawObjectOverlays(ImDrawList* draw, const StageViewport& viewport, ImVec2 origin,
                                                   bool showLabels, bool hideVirtualObjects, bool labelsSuppressed,
                                                   bool draggingOut)
{
    std::vector<ViewportActor*> objects;
    // The selection first, so selected objects' icons lie under the others' when they overlap.
    const std::vector<ViewportActor*>& selected = GetObjectsWindow().SelectedObjects;
    const std::vector<int32_t>& kinds = OverlayKinds(hideVirtualObjects);
    for (ViewportActor* a : selected)
        if (a && std::find(kinds.begin(), kinds.end(), a->Type) != kinds.end()) objects.push_back(a);
    std::vector<ViewportActor*> all;
    CollectActorsOfTypes(all, kinds);
    // The selected flag alone does not say the object came first: the canvas maps and the
    // thumbnails select throwers, projectors and screens of their own, outside that list.
    const std::size_t first = objects.size();
    for (ViewportActor* a : all)
        if (a && (!a->Selected || std::find(objects.begin(), objects.begin() + first, a) == objects.begin() + first))
            objects.push_back(a);

    std::vector<ViewportLabelEntry> labels;
    ViewportOverlayMarks marks;
    const float icon = ImGui::GetTextLineHeight();
    const bool cluster = GetClusterLink().IsEnabled();
    for (std::size_t index = 0; index < objects.size(); ++index)
    {
        ViewportActor* object = objects[index];
        if (InheritedOrOwn(*object, PropId_Hidden, object->Hidden.current)) continue;
        if (!labelsSuppressed) object->AppendOverlayMarks(marks);
        const int kindIcon = ViewportLabelsKindIcon(*object);
        bool excluded = false;
        if (cluster && object->HasCapability(CapabilityFlags_RunOnMachines))
        {
            const WorkOnSelection selection{object->WorkOn.Items(), object->AutoWorkMode.Value(), object->ShownOnMachines};
            excluded = IsExcludedByWorkOn(selection, true);
        }
        const bool locked = InheritedOrOwn(*object, PropId_Locked, object->Locked.current);
        const bool label = showLabels || object->ShowLabel;
        // What is dragged out is the Objects window's selection, the first of the list.
        const bool arrow = draggingOut && index < first && !labelsSuppressed;
        if (kindIcon < 0 && !excluded && !locked && !label && !arrow) continue;
        const glm::vec3 world = object->GetWorldPosition();
        glm::vec2 at;
        if (!viewport.ProjectToScreen(world, at)) continue;
        if (arrow)
            DrawListArrow(draw, ImVec2(origin.x + at.x, origin.y + at.y), ImGui::GetIO().MousePos,
                          ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive), 2.0f * UiScale);
        ImVec2 cursor(origin.x + at.x, origin.y + at.y - icon * 0.5f);
        auto drawIcon = [&](int index, ImU32 colour) {
            if (IconAtlasTexture)
                DrawAtlasIcon(IconAtlasTexture, cursor, ImVec2(icon, icon), ImVec2(0, 0), index, colour);
            else
                draw->AddRectFilled(cursor, ImVec2(cursor.x + icon, cursor.y + icon), colour);
            cursor.x += 2.0f * icon;
        };
        if (kindIcon >= 0) drawIcon(kindIcon, ModelMissing(*object) ? PaletteColorU32(kMissingModelPaletteColour) : ObjectColour(*object));
        if (excluded) drawIcon(kIconExcluded, ImGui::GetColorU32(ImGuiCol_TextDisabled));
        if (locked) drawIcon(kIconLocked, ImGui::GetColorU32(ImGuiCol_Text));
        if (label)
        {
            ViewportLabelEntry entry;
            entry.position[0] = world.x;
            entry.position[1] = world.y;
            entry.position[2] = world.z;
            entry.text = ObjectLabelText(object->Name.Text(), object->Notes.Text()[0] != '\0');
            entry.objectId = object->VXId();
            labels.push_back(std::move(entry));
        }
    }
    if (!labelsSuppressed)
        for (ViewportActor* object : objects)
        {
            if (InheritedOrOwn(*object, PropId_Hidden, object->Hidden.current)) continue;
            if (showLabels || object->ShowLabel) QueueContentAreaLabels(*object, labels);
            QueuePosePointLabels(*object, labels);
        }
    if (!labelsSuppressed)
        for (ViewportLabelEntry& queued : QueuedViewportLabels()) labels.push_back(std::move(queued));
    QueuedViewportLabels().clear();

    // The objects' lines first, so that every label lies over them.
    for (const ViewportOverlayLine& l : marks.lines)
    {
        glm::vec2 from, to;
        if (!viewport.ProjectToScreen(l.from, from) || !viewport.ProjectToScreen(l.to, to)) continue;
        draw->AddLine(ImVec2(origin.x + from.x, origin.y + from.y), ImVec2(origin.x + to.x, origin.y + to.y),
                      ImGui::GetColorU32(ImVec4(l.colour.r, l.colour.g, l.colour.b, 1.0f)), 1.5f * UiScale);
    }
    for (ViewportOverlayLabel& mark : marks.labels)
    {
        ViewportLabelEntry entry;
        entry.position[0] = mark.position.x;
        entry.position[1] = mark.position.y;
        entry.position[2] = mark.position.z;
        entry.text = std::move(mark.text);
        entry.error = mark.error;
        labels.push_back(std::move(entry));
    }

    const float line = ImGui::GetTextLineHeightWithSpacing();
    for (const ViewportLabelEntry& entry : labels)
    {
        glm::vec2 at;
        if (!viewport.ProjectToScreen(glm::vec3(entry.position[0], entry.position[1], entry.position[2]), at)) continue;
        DrawLabelBox(draw, ImVec2(origin.x + at.x, origin.y + at.y - line * (entry.twoLinesUp ? 2.0f : 1.0f)),
                     entry.text, entry.error);
    }
    return labels;
}

ImVec2 ViewportThumbnailSize(int textureWidth, int textureHeight)
{
    if (textureWidth <= 0 || textureHeight <= 0) return ImVec2(0, 0);
    ImVec2 size(256.0f, 256.0f * static_cast<float>(textureHeight) / static_cast<float>(textureWidth));
    if (size.y > 128.0f)
    {
        size.x *= 128.0f / size.y;
        size.y = 128.0f;
    }
    return size;
}

ObjectLabelTone ViewportObjectLabelTone(const ViewportActor& object)
{
    if (object.ContentState == ContentState_Override || IsContentSourceDisabled(&object)) return ObjectLabelTone_Error;
    if (object.ContentState != ContentState_None || object.Type == ViewportActorType_Canvas) return ObjectLabelTone_Active;
    return ObjectLabelTone_Idle;
}

void DrawViewportObjectLabel(ImDrawList* draw, ViewportActor* object, ImVec2 anchor)
{
    if (!object || !draw) return;
    const std::shared_ptr<NodeTexture> texture = object->GetContentTexture();
    if (!texture) return;
    std::string text;
    text.reserve(128);
    // Name, source and resolution, with "(downsampled)" when the content is reduced.
    AppendActorSourceLabel(object, text);

    const ImU32 error = IM_COL32(230, 70, 60, 255), active = IM_COL32(120, 210, 120, 255),
                idle = ImGui::GetColorU32(ImGuiCol_Text);
    const ObjectLabelTone tone = ViewportObjectLabelTone(*object);
    const ImU32 colour = tone == ObjectLabelTone_Error ? error : tone == ObjectLabelTone_Active ? active : idle;

    const ImVec2 textSize = ImGui::CalcTextSize(text.c_str());
    const ImVec2 textMin(anchor.x, anchor.y - textSize.y);
    draw->AddText(textMin, colour, text.c_str());

    const ImVec2 thumb = ViewportThumbnailSize(texture->GetWidth(), texture->GetHeight());
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const ImVec2 min(anchor.x, textMin.y - spacing - thumb.y), max(anchor.x + thumb.x, textMin.y - spacing);
    // The content's origin is at the bottom: flipped.
    draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture->GetId())), min, max, ImVec2(0, 1),
                   ImVec2(1, 0));
    draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border));

    // An Okul camera shows what it captures beside its content.
    if (object->Type != ViewportActorType_Okul) return;
    const ImVec2 min2(max.x + 4.0f * spacing, min.y), max2(min2.x + thumb.x, max.y);
    auto* camera = dynamic_cast<VpCaptureDevice*>(object);
    std::shared_ptr<NodeTexture> capture = camera ? camera->GetCaptureTexture() : nullptr;
    // Without a live picture, the image it captured last: the cross means there is none.
    if (!capture && camera) capture = camera->GetCapturedImage();
    if (capture)
        draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(capture->GetId())), min2, max2, ImVec2(0, 1),
                       ImVec2(1, 0));
    else
    {
        draw->AddLine(min2, max2, error, 2.0f);
        draw->AddLine(ImVec2(min2.x, max2.y), ImVec2(max2.x, min2.y), error, 2.0f);
    }
    draw->AddRect(min2, max2, ImGui::GetColorU32(ImGuiCol_Border));
}

void DrawOverlayTextBox(ImDrawList* draw, ImVec2 corner, const char* text)
{
    if (!draw || !text) return;
    const ImVec2 size = ImGui::CalcTextSize(text);
    const float inset = 8.0f * UiScale;
    const ImVec2 min(corner.x - inset - size.x, corner.y - inset - size.y);
    draw->AddRectFilled(ImVec2(min.x - 4.0f, min.y - 4.0f), ImVec2(min.x + size.x + 4.0f, min.y + size.y + 4.0f),
                        IM_COL32(0, 0, 0, 136));
    draw->AddText(min, ImGui::GetColorU32(ImGuiCol_Text), text);
}
