/*
 * Gives stage objects, assets and device nodes one integer DMX index each, and offers lookup,
 * assignment, a search for a free number and an ImGui field to edit it. Actors and assets store
 * the number in their own DMXIndex property, while device nodes are read and written through the
 * functions in the shared device links. Nothing keeps a table of taken numbers: each question is
 * answered by scanning the scene's lists, and two objects may hold the same index. The bind
 * function plugs these functions into the asset details and index manager hooks, and the unbind
 * function empties the same slots.
 */
#include "stage/StageDmxIndex.h"

#include "assets/VAsset.h"
#include "assets/library/AssetDetails.h"
#include "graph/pins/StageReferencePins.h"
#include "stage/SceneRoot.h"
#include "stage/ViewportActor.h"
#include "timeline/editor/AssetIndexTable.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// ImGui shows only the text before "##", but hashes the whole string into the popup's ID, so
// opening and drawing the popup must use this same constant.
constexpr const char* kWarningPopup = "Warning: Index taken##dmxindexer";

// The upward cast is a function pointer that can be unset. A canvas then gives null here, and the
// callers pass over it as if it were not in the list.
ViewportActor* CanvasActor(VCanvas* canvas)
{
    if (!canvas || !UpwardCast<VCanvas>::toObject) return nullptr;
    return AsViewportActor(UpwardCast<VCanvas>::toObject(canvas));
}

VXObject* FindInCanvases(const SceneRoot& root, int32_t index)
{
    for (VCanvas* c : root.CanvasCollection.items)
        if (ViewportActor* a = CanvasActor(c); a && a->DMXIndex.current == index) return a;
    return nullptr;
}

VXObject* FindInActors(const SceneRoot& root, int32_t index)
{
    for (ViewportActor* a : root.ActorCollection.items)
        if (a && a->DMXIndex.current == index) return a;
    return nullptr;
}

// An assetKind of 0 matches assets of every kind; any other value must equal the asset's own type.
VXObject* FindInAssets(const SceneListProperty<VAsset>& list, int32_t index, int32_t assetKind)
{
    for (VAsset* a : list.items)
        if (a && a->DMXIndex.current == index && (assetKind == 0 || a->GetType() == assetKind)) return a;
    return nullptr;
}

// Without a scene root no index counts as held.
bool IsDmxHeld(int32_t index, int32_t objectKind, int32_t assetKind)
{
    const SceneRoot* root = GetSceneRoot();
    return root && FindByDmxIndex(*root, index, objectKind, assetKind) != nullptr;
}

void SetAndRefresh(int32_t index, VXObject* object)
{
    SetObjectDmxIndex(index, object);
    if (auto* asset = dynamic_cast<VAsset*>(object)) asset->RefreshFileInfo();
}
}  // namespace

// The first match wins when several objects share an index, so the order of the lists decides:
// canvases before actors, and dispersed assets before repository assets. assetKind matters for
// assets alone.
VXObject* FindByDmxIndex(const SceneRoot& root, int32_t index, int32_t objectKind, int32_t assetKind)
{
    // A number below 0 names no index: "Not assigned" (-1) is held by every object without one,
    // and a selector whose values add up to less than 0 must not pick the first of those.
    if (index < 0) return nullptr;
    switch (objectKind)
    {
    // Both kinds search every canvas and actor, whatever the actor's type. A number held by an
    // actor that cannot be mapped therefore still counts as taken for a mapping.
    case DmxObjectKind_StageObject:
    case DmxObjectKind_Mapping:
        if (VXObject* o = FindInCanvases(root, index)) return o;
        return FindInActors(root, index);
    case DmxObjectKind_Canvas:
        return FindInCanvases(root, index);
    case DmxObjectKind_Asset:
        if (VXObject* o = FindInAssets(root.DispersedAssets, index, assetKind)) return o;
        return FindInAssets(root.RepositoryAssets, index, assetKind);
    case DmxObjectKind_Device:
        for (VDeviceNode* device : root.DeviceNodeCollection.Items())
        {
            VXObject* o = UpwardCast<VDeviceNode>::toObject ? UpwardCast<VDeviceNode>::toObject(device) : nullptr;
            // indexOf reports by its return value whether it knows the object and writes the
            // number into held. With no indexOf bound, no device matches.
            int32_t held = DmxIndexNotAssigned;
            const auto& indexOf = GetStageDmxDeviceLinks().indexOf;
            if (o && indexOf && indexOf(o, held) && held == index) return o;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// The one instance is built on the first call and shared by all callers. Its functions may be
// empty, so test each before calling it.
StageDmxDeviceLinks& GetStageDmxDeviceLinks()
{
    static StageDmxDeviceLinks links;
    return links;
}

// Stores the number as given, with no check of its range or of other holders; a caller that cares
// about sharing has to ask FindByDmxIndex first.
bool SetObjectDmxIndex(int32_t index, VXObject* object)
{
    int32_t held = DmxIndexNotAssigned;
    const StageDmxDeviceLinks& devices = GetStageDmxDeviceLinks();
    // The device links are asked first, and held only receives the answer. The device path needs
    // both functions bound; otherwise the object is tried as an actor and then as an asset.
    if (devices.indexOf && devices.setIndex && object && devices.indexOf(object, held))
        devices.setIndex(object, index);
    else if (ViewportActor* actor = AsViewportActor(object))
        actor->DMXIndex.Set(index, PropFlag_Edit);
    else if (auto* asset = dynamic_cast<VAsset*>(object))
    {
        asset->DMXIndex.Set(index, PropFlag_Edit);
        asset->RefreshFileInfo();
    }
    return true;
}

// index is both the start and the answer. With 0 and 1 held, a start of -1 becomes 0 and ends at
// 2; with 65535 held, a start of 65535 reaches 65536 and comes back as not assigned. Kinds other
// than the three tested leave it untouched.
void FindFreeDmxIndex(const SceneRoot& root, int32_t& index, int32_t objectKind, int32_t assetKind)
{
    if (objectKind != DmxObjectKind_Asset && objectKind != DmxObjectKind_Mapping && objectKind != DmxObjectKind_Device)
        return;
    // The whole range is 0 to 65535; the search never runs past it, and with every index from
    // the start on held there is none to give: a caller that sets the answer leaves the object
    // unassigned rather than numbered outside the range.
    // Indexes start at 0: a start below it (an object without one) looks from there.
    index = std::max(index, 0);
    while (index < 65536 && FindByDmxIndex(root, index, objectKind, assetKind)) ++index;
    if (index == 65536) index = DmxIndexNotAssigned;
}

int32_t DmxIndexOf(VXObject* object)
{
    if (ViewportActor* actor = AsViewportActor(object)) return actor->DMXIndex.current;
    if (auto* asset = dynamic_cast<VAsset*>(object)) return asset->DMXIndex.current;
    int32_t held = DmxIndexNotAssigned;
    if (const auto& indexOf = GetStageDmxDeviceLinks().indexOf; object && indexOf && indexOf(object, held)) return held;
    return DmxIndexNotAssigned;
}

// An index is shown as a collection of 256 and a place within it: 515 splits into collection 2 and
// index 3, as 2 * 256 + 3. The value is read once at the top, so a choice made in either list
// shows in the previews on the next draw.
void DrawDmxIndexField(VXObject* object, int32_t objectKind, int32_t assetKind)
{
    const int32_t v = DmxIndexOf(object);
    const bool assigned = v >= 0;
    const int32_t c = assigned ? v / 256 : 0;
    const int32_t i = assigned ? v % 256 : 0;
    bool warn = false;
    const float scale = UiScale;

    ImGui::TextUnformatted("Index:");
    char preview[48];
    if (assigned)
        std::snprintf(preview, sizeof preview, "%d", c);
    else
        std::snprintf(preview, sizeof preview, "Not assigned");
    // The styles are pushed before BeginCombo so that the list's own window picks them up, and
    // popped outside the if because the push happens whether or not the list is open.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * scale, 8.0f * scale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * scale, 8.0f * scale));
    if (ImGui::BeginCombo("Collection", preview))
    {
        for (int32_t k = 0; k < 256; ++k)
        {
            char label[48];
            std::snprintf(label, sizeof label, "%d [%d:%d]", k, k * 256, k * 256 + 255);
            const bool current = assigned && k == c;
            if (ImGui::Selectable(label, current, current ? ImGuiSelectableFlags_Disabled : 0) && !current && object)
            {
                // Changing the collection keeps the place within it: 515 moved to collection 4
                // becomes 4 * 256 + 3 = 1027. An unassigned object starts at the first number of
                // the chosen collection.
                const int32_t n = assigned ? k * 256 + i : k * 256;
                // The check must come before the assignment, since afterwards the search could
                // find this very object under the new number.
                if (IsDmxHeld(n, objectKind, assetKind)) warn = true;
                SetAndRefresh(n, object);
            }
        }
        ImGui::EndCombo();
    }
    ImGui::PopStyleVar(2);
    DelayedTooltip(nullptr,
                   "Collection this object is in. The easiest way to manage collections and indexes is through Index "
                   "manager window.",
                   false);

    if (assigned)
        std::snprintf(preview, sizeof preview, "%d (%d)", i, v);
    else
        std::snprintf(preview, sizeof preview, "Not assigned");
    // Without an index there is no collection to pick a place in, so the list is disabled until
    // the first one is chosen. assigned does not change during the call, which keeps BeginDisabled
    // and EndDisabled paired.
    if (!assigned) ImGui::BeginDisabled();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * scale, 8.0f * scale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * scale, 8.0f * scale));
    if (ImGui::BeginCombo("Index", preview))
    {
        for (int32_t j = 0; j < 256; ++j)
        {
            const int32_t w = c * 256 + j;
            // This scans the scene for each of the 256 rows on every frame the list is open. The
            // object's own row can be marked in use too, as the search does not leave the object
            // out.
            const bool held = IsDmxHeld(w, objectKind, assetKind);
            char label[48];
            std::snprintf(label, sizeof label, "%d (%d)%s", j, w, held ? " - In use" : "");
            const bool current = w == v;
            if (ImGui::Selectable(label, current, current ? ImGuiSelectableFlags_Disabled : 0) && !current && object)
            {
                if (held) warn = true;
                SetAndRefresh(w, object);
            }
        }
        ImGui::EndCombo();
    }
    ImGui::PopStyleVar(2);
    if (!assigned) ImGui::EndDisabled();
    DelayedTooltip(nullptr,
                   "The index of this object in the selected collection. The easiest way to manage collections and "
                   "indexes is through Index manager window.",
                   false);

    // Opened here rather than inside the lists because ImGui derives popup IDs from the current
    // window's ID stack, and a combo list is a window of its own. The index is already set by now;
    // the dialog only informs.
    if (warn) ImGui::OpenPopup(kWarningPopup);
    if (ImGui::BeginPopupModal(kWarningPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove))
    {
        // OK and Escape both close it.
        if (DialogButtons(Dialog_Ok, -1.0f, "%s", "Index set, but is shared with another object.") != DialogResult_None)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

// ---- the index manager's view of the stage -------------------------------------------------------

namespace
{
// Video screens, throwers, projectors, fixtures and 3D models carry mapping indices.
bool IsMappingActor(const ViewportActor& actor)
{
    // Both the listing and the accept test below depend on this set, so they stay in agreement
    // when a type is added. Canvases are handled apart by each of them.
    switch (actor.Type)
    {
    case 1: case 3: case 4: case 6: case 12: return true;
    default: return false;
    }
}
}  // namespace

// The functions capture nothing and fetch the scene root on each call, so they follow whichever
// scene is current. A slot filled here also needs emptying in UnbindStageIndexSlots.
void BindStageIndexSlots()
{
    // The assets window's details of one asset carry the same field as the inspectors.
    GetAssetDetailsLinks().drawDmxIndexField = [](VAsset& asset) {
        DrawDmxIndexField(&asset, DmxObjectKind_Asset, asset.GetType());
    };
    AssetIndexHooks& hooks = GetAssetIndexHooks();
    hooks.findByIndex = [](int32_t index, int32_t type, int32_t assetKind) -> VXObject* {
        const SceneRoot* root = GetSceneRoot();
        return root ? FindByDmxIndex(*root, index, type, assetKind) : nullptr;
    };
    // start is a copy that the search overwrites and the function returns; with no scene it comes
    // back unchanged.
    hooks.findFree = [](int32_t start, int32_t type, int32_t assetKind) {
        const SceneRoot* root = GetSceneRoot();
        if (!root) return start;
        FindFreeDmxIndex(*root, start, type, assetKind);
        return start;
    };
    hooks.setIndex = [](int32_t index, VXObject* object) { SetAndRefresh(index, object); };
    hooks.indexOf = [](VXObject* object) { return DmxIndexOf(object); };
    // The asset kind is compared exactly here, so 0 is no wildcard as it is in the lookup.
    // Families other than assets and mappings give an empty list.
    hooks.items = [](int32_t family, int32_t assetKind) {
        std::vector<VXObject*> out;
        const SceneRoot* root = GetSceneRoot();
        if (!root) return out;
        if (family == DmxObjectKind_Asset)
        {
            for (const SceneListProperty<VAsset>* list : {&root->DispersedAssets, &root->RepositoryAssets})
                for (VAsset* a : list->items)
                    if (a && a->GetType() == assetKind) out.push_back(a);
        }
        else if (family == DmxObjectKind_Mapping)
        {
            for (VCanvas* c : root->CanvasCollection.items)
                if (ViewportActor* a = CanvasActor(c)) out.push_back(a);
            for (ViewportActor* a : root->ActorCollection.items)
                if (a && IsMappingActor(*a)) out.push_back(a);
        }
        return out;
    };
    hooks.accepts = [](VXObject* object, int32_t type, int32_t assetKind) {
        if (type == DmxObjectKind_Asset)
        {
            const auto* asset = dynamic_cast<VAsset*>(object);
            return asset && asset->GetType() == assetKind;
        }
        if (type == DmxObjectKind_Mapping)
        {
            const ViewportActor* actor = AsViewportActor(object);
            // A lone object does not tell which list it came from, so a canvas is recognised by
            // its drag kind.
            return actor && (IsMappingActor(*actor) || actor->DragKind == ViewportActor::kDragKindCanvas);
        }
        if (type == DmxObjectKind_Device)
        {
            // Device nodes keep their index with the devices, which know their own.
            int32_t held = DmxIndexNotAssigned;
            const auto& indexOf = GetStageDmxDeviceLinks().indexOf;
            // Only the return value counts, not the number, so what decides is whether the links
            // recognise the object.
            return object && indexOf && indexOf(object, held);
        }
        return false;
    };
    hooks.assetState = [](VXObject* object) {
        const auto* asset = dynamic_cast<VAsset*>(object);
        return asset ? static_cast<int32_t>(asset->state) : 0;
    };
    // The result tells whether there is a texture to draw. The aspect is width over height, so
    // 1920 by 1080 gives about 1.78, and a size of zero gives 0 instead of a division by zero.
    hooks.thumbnail = [](VXObject* object, unsigned& texture, float& aspect) {
        auto aspectOf = [](int width, int height) {
            return width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
        };
        if (auto* asset = dynamic_cast<VAsset*>(object))
        {
            texture = asset->GetThumbnail();
            aspect = asset->ThumbnailAspect();
            return texture != 0;
        }
        if (ViewportActor* actor = AsViewportActor(object))
        {
            const NodeTextureRef content = actor->GetContentTexture();
            // An actor without content ends the search here and is not tried as a device.
            if (!content || !content->GetId()) return false;
            texture = content->GetId();
            aspect = aspectOf(content->GetWidth(), content->GetHeight());
            return true;
        }
        VDeviceNode* device = UpwardCast<VDeviceNode>::fn ? UpwardCast<VDeviceNode>::fn(object) : nullptr;
        const auto& preview = GetStagePinLinks().deviceTexture;
        const NodeTextureRef picture = device && preview ? preview(device) : nullptr;
        if (!picture || !picture->GetId()) return false;
        texture = picture->GetId();
        aspect = aspectOf(picture->GetWidth(), picture->GetHeight());
        return true;
    };
}

// Leaves the device links as they are, since binding does not fill them either.
void UnbindStageIndexSlots()
{
    GetAssetDetailsLinks().drawDmxIndexField = nullptr;
    AssetIndexHooks& hooks = GetAssetIndexHooks();
    hooks.findByIndex = nullptr;
    hooks.findFree = nullptr;
    hooks.setIndex = nullptr;
    hooks.indexOf = nullptr;
    hooks.items = nullptr;
    hooks.accepts = nullptr;
    hooks.thumbnail = nullptr;
    hooks.assetState = nullptr;
}
