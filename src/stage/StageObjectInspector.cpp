// The inspector panel every stage object shares and the pieces the classes call from their own
// sections. Drags change the object live and commit once when the widget is released, so that a
// drag is one undo step.
#include "stage/ViewportActor.h"

#include "core/object/UndoController.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "contentoverride/ContentOverride.h"
#include "layers/RunOnAssignment.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/ObjectsWindow.h"
#include "stage/SceneRoot.h"
#include "stage/StageDmxIndex.h"
#include "stage/StageHierarchy.h"
#include "stage/StageInspectorPieces.h"
#include "stage/ViewportSettings.h"
#include "stage/StageObjectEditing.h"
#include "stage/StagePicking.h"
#include "stage/StageQueries.h"
#include "stage/ViewportSection.h"
#include "trackpoints/zovadaru/ZovAdaruPoint.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <glm/gtc/quaternion.hpp>

namespace
{
// The palette entry of notes about a setting that another one overrides.
constexpr int kOverriddenNotePalette = 13;

void Tooltip(const char* text) { DelayedTooltip(nullptr, text, false); }

void ReadOnlyVec3(const char* label, const glm::vec3& v)
{
    ImGui::Text("%s: %.3f, %.3f, %.3f", label, v.x, v.y, v.z);
}

// A colour editor on a vec3 property that follows the edit rule; true when the edit ended.
bool ColorProperty(const char* label, VXProperty<glm::vec3>& property, ImGuiColorEditFlags flags = 0)
{
    const bool changed = ColorEditFinite(label, &property.ValuePtr()->x, 3, flags);
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        property.Commit(PropFlag_Edit);
        return true;
    }
    if (changed)
    {
        property.InvokeCallback(true);
        property.NotifyEdited();
    }
    return false;
}

// An integer stepper on an int property; each change commits (one step per click or typed value).
bool IntStepperProperty(const char* label, VXProperty<int32_t>& property, const int* minimum, const int* maximum)
{
    int value = property.current;
    if (!InputIntStepper(label, &value, minimum, maximum, "%d")) return false;
    if (minimum && value < *minimum) value = *minimum;
    if (maximum && value > *maximum) value = *maximum;
    if (value == property.current) return false;
    property.Set(value, PropFlag_Edit);
    return true;
}
}

void ViewportActor::RefreshOverrideAndContent()
{
    if (HasCapability(CapabilityFlags_HasContentOverride) && OverrideFrame) OverrideFrame->ReleaseSourceFrame();
    InvalidateContent();
}

void ViewportActor::UpdateOrientationFromEuler(const glm::vec3& eulerDegrees, int flags)
{
    const glm::quat q(glm::radians(eulerDegrees));
    Rotation.Set(q, flags);
    // Keep the angles as typed: a round trip through the quaternion may fold them.
    Rotation.EulerDegrees = eulerDegrees;
}

void ViewportActor::DrawInspector()
{
    ImGui::PushID(static_cast<int>(VXId()));

    if (ImGui::CollapsingHeader("General", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Locked.current)
        {
            ImGui::Text("Name: %s", Name.Text());
            if (DMXIndex.current == -1)
                ImGui::TextUnformatted("Index: Not assigned");
            else
                ImGui::Text("Index: %d", DMXIndex.current);
            ReadOnlyVec3("Position", Position.current);
            ReadOnlyVec3("Rotation", Rotation.EulerDegrees);
            ReadOnlyVec3("Size", Size.current);
            CheckboxProperty("Locked", Locked);
        }
        else
        {
            if (InputSizedString32("Name", Name))
            {
                RefreshOverrideAndContent();
                // The Objects window lists by name: a search in force takes the new one at once.
                RefreshObjectsSearch(kSearchContextObjects);
            }
            Tooltip("Name of the object.");
            DrawDmxIndexField(this, DmxObjectKind_StageObject, 0);

            const bool trackerDriven = HasCapability(CapabilityFlags_TrackerFollow) && Apply.current;
            if (trackerDriven) ImGui::BeginDisabled();

            if (DragVec3Property("Position", Position, 0.01f)) OnPositionEdited();
            Tooltip("Position (XYZ) of the object in the Viewport in meters.");

            glm::vec3 euler = Rotation.EulerDegrees;
            const bool turned = DragScalarClampedN("Rotation", ImGuiDataType_Float, &euler.x, 3, 1.0f, nullptr,
                                                   nullptr, "%.3f");
            if (turned)
            {
                // Live while the field drags: the turn held before the drag stays the one the
                // release records the edit from.
                Rotation.Store(glm::quat(glm::radians(euler)));
                Rotation.EulerDegrees = euler;
                Rotation.InvokeCallback(true);
                Rotation.NotifyEdited();
                OnRotationEdited();
            }
            if (ImGui::IsItemDeactivatedAfterEdit())
            {
                const bool changed = !(Rotation.current == Rotation.previous);
                Rotation.Commit(PropFlag_Edit);
                if (changed) OnRotationEdited();
            }
            Tooltip("Roll (X), Pitch (Y), Yaw (Z) rotation of the object in the viewport.");

            if (Type != ViewportActorType_Projector && Type != ViewportActorType_Marker &&
                Type != ViewportActorType_ZovAdaruSystem)
            {
                bool uniform = Uniform.current;
                if (ImGui::Checkbox("Uniform size", &uniform))
                {
                    UndoController* undo = GetUndoController();
                    const bool own = undo && !undo->InTransaction();
                    if (own) undo->BeginTransaction("Uniform size");
                    const glm::vec3 s = Size.current;
                    Size.Set(glm::vec3(s.x), PropFlag_Edit);
                    Uniform.Set(uniform, PropFlag_Edit);
                    if (own) undo->EndTransaction(true);
                    ConstrainSize();
                }
                Tooltip("If checked, you'll only be able to scale the object proportionally.");
                if (DragVec3Property("Scale", Size, 0.1f, nullptr, nullptr, Uniform.current)) ConstrainSize();
                Tooltip("Scale of the object in XYZ.");
            }
            DrawSizeInfo();
            if (trackerDriven) ImGui::EndDisabled();

            CheckboxProperty("Hidden", Hidden);
            Tooltip("If checked, the object will be hidden in the viewport. Most functionalities will still work.");
            CheckboxProperty("Locked", Locked);
            Tooltip("Locks the object to prevent accidentally moving it.");
        }
        DrawNDisplaySection();
    }

    if (GetClusterLink().IsEnabled() && HasCapability(CapabilityFlags_RunOnMachines)) DrawWorkOnSection();
    DrawContentSectionHook();
    if (HasCapability(CapabilityFlags_TrackerFollow)) DrawTrackerFollowSection();
    DrawTypeSection();
    DrawPreviewSection();

    if (ImGui::CollapsingHeader("Rendering", ImGuiTreeNodeFlags_DefaultOpen))
    {
        DrawEditColor();
        ImGui::Checkbox("Show labels", &ShowLabel);
        if (ViewportShowsEveryLabel())
            TextPaletteColor(kOverriddenNotePalette, "%s", "Property overridden by \"Viewport > Show labels\".");
        Tooltip("Shows label in the Viewport.");
        if (CarriesContentAreas())
        {
            CheckboxProperty("Show content areas", ShowContentAreas);
            Tooltip("Shows the content areas mapped onto the object, each with its source, in the Viewport while "
                    "the object's label is shown.");
        }
        DrawRenderModeSection();
    }

    DrawNotesSection();
    ImGui::PopID();
}

void ViewportActor::DrawContentSection()
{
    if (!ImGui::CollapsingHeader("Content", ImGuiTreeNodeFlags_DefaultOpen)) return;
    DrawContentSettings();
    DrawSourcesSection();
    DrawMaskSection();
}

void ViewportActor::DrawOutputOpacity()
{
    const float lo = 0.0f;
    const float hi = 1.0f;
    DragFloatProperty("Output opacity", Opacity, 0.01f, &lo, &hi, "%.3f");
    Tooltip("Content opacity multiplier that is applied when pushing content to outputs.");
}

bool ViewportActor::DrawEditColor()
{
    bool ended = false;
    if (Locked.current)
    {
        const glm::vec3 c = Color.current;
        ImGui::ColorButton("Edit color", ImVec4(c.x, c.y, c.z, 1.0f));
    }
    else
        ended = ColorProperty("Edit color", Color);
    Tooltip("Determines the GUI color.");
    if (ended) RefreshOverrideAndContent();
    return ended;
}

void ViewportActor::DrawNotesSection()
{
    if (!ImGui::CollapsingHeader("Notes")) return;
    const bool changed = ImGui::InputTextMultiline("##vpnotes", Notes.Buffer(), 520,
                                                   ImVec2(-1.0f, ImGui::GetTextLineHeight() * 4.0f));
    (void)changed;
    if (ImGui::IsItemDeactivatedAfterEdit()) Notes.Commit();
}

void ViewportActor::DrawContentOverrideMenu()
{
    if (!ImGui::BeginMenu("Content override")) return;
    for (const VLabel& mode : ContentOverrideLabels)
    {
        if (ImGui::RadioButton(mode.label, Override.current == mode.value) &&
            HasCapability(CapabilityFlags_HasContentOverride) && Override.current != mode.value)
        {
            Override.Set(mode.value, PropFlag_Edit);
            RefreshOverrideAndContent();
        }
    }
    ImGui::Separator();
    ImGui::PushItemWidth(128.0f * UiScale);
    const int one = 1;
    const int four = 4;
    const int most = 1920;
    auto release = [this] {
        if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
    };
    bool lastEnded = false;
    switch (Override.current)
    {
    case ContentOverride_EditColor:
        lastEnded = ColorProperty("Value##customOverride", Color);
        break;
    case ContentOverride_TravelingGradient:
    case ContentOverride_TravelingLines:
    {
        const bool gradient = Override.current == ContentOverride_TravelingGradient;
        if (IntStepperProperty(gradient ? "1/Column##thick" : "Line thickness##thick", OverrideLine0, &one, &most))
            release();
        if (IntStepperProperty(gradient ? "Speed##speed" : "Line speed##speed", OverrideLine1, nullptr, nullptr))
            release();
        ImGui::Separator();
        ColorProperty("Background##override", OverrideLine2);
        lastEnded = ColorProperty(gradient ? "Gradient color##override" : "Line color##override", OverrideLine3);
        break;
    }
    case ContentOverride_Strobe:
        if (IntStepperProperty("Line thickness##thick", OverrideLine0, &one, &most)) release();
        if (IntStepperProperty("Line speed##speed", OverrideLine1, nullptr, nullptr)) release();
        if (CheckboxProperty("Symbols", OverrideSymbols)) release();
        break;
    case ContentOverride_DotPattern:
        if (IntStepperProperty("Circle box size##thick", OverrideBoxSize, &four, &most)) release();
        lastEnded = ImGui::IsItemDeactivatedAfterEdit();
        break;
    default:
        break;
    }
    if (lastEnded) release();
    ImGui::PopItemWidth();
    ImGui::EndMenu();
}

// ---- "Run on" ----------------------------------------------------------------------------------

void ViewportActor::DrawWorkOnSection()
{
    uint32_t flags = kRunOnStageObjectFlags;
    if (Type == ViewportActorType_Fixture) flags |= kRunOnFixtureFlag;
    if (Downsampled) flags |= kRunOnDownsampledFlag;
    DrawRunOnSelector(WorkOn, ShownOnMachines, AutoWorkMode, LocalClusterKey(), flags);
}

// ---- observed objects --------------------------------------------------------------------------

bool DrawObservedSourcesPicker(ViewportActor& object, std::vector<ViewportActor*> candidates,
                               const std::vector<ViewportActor*>& observed, bool withCanvasAreas,
                               const std::function<bool(ViewportActor&)>& addPicked)
{
    bool changed = false;
    const float rowsHigh = ImGui::GetTextLineHeightWithSpacing() * 6.0f;
    if (!ImGui::BeginTable("ObservableActorSourceTable", 2, ImGuiTableFlags_BordersInnerV)) return false;
    ImGui::TableSetupColumn(" Available##ObservableActorSourceTable");
    ImGui::TableSetupColumn("Selected##ObservableActorSourceTable");
    ImGui::TableHeadersRow();
    ImGui::TableNextRow();

    // Left: what can still be added.
    ImGui::TableSetColumnIndex(0);
    ViewportActor* add = nullptr;
    InputContentArea* addArea = nullptr;
    if (ImGui::BeginChild("RenderContentSourcesTableExEx_src", ImVec2(-1.0f, rowsHigh)))
    {
        if (ImGui::BeginTable("ObservedObjectsSourceTable_all", 2))
        {
            ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("btn", ImGuiTableColumnFlags_WidthFixed);
            int row = 0;
            for (ViewportActor* c : candidates)
            {
                if (!c || c == &object || std::find(observed.begin(), observed.end(), c) != observed.end()) continue;
                ImGui::PushID(row++);
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::TextUnformatted(c->Name.Text());
                ImGui::TableSetColumnIndex(1);
                if (ImGui::SmallButton("+##add")) add = c;
                ImGui::PopID();
            }
            if (withCanvasAreas)
                if (SceneRoot* root = GetSceneRoot())
                    for (VCanvas* canvas : root->CanvasCollection.items)
                    {
                        ViewportActor* a = UpwardCast<VCanvas>::toObject
                                               ? AsViewportActor(UpwardCast<VCanvas>::toObject(canvas))
                                               : nullptr;
                        if (!a || !a->SourceEntry || !a->SourceEntry->DefaultArea) continue;
                        ImGui::PushID(row++);
                        ImGui::TableNextRow();
                        ImGui::TableSetColumnIndex(0);
                        ImGui::Text("%s default area", a->Name.Text());
                        ImGui::TableSetColumnIndex(1);
                        if (ImGui::SmallButton("+##add")) addArea = a->SourceEntry->DefaultArea;
                        ImGui::PopID();
                    }
            ImGui::EndTable();
        }
    }
    ImGui::EndChild();

    // Right: what is observed, with the object's content areas.
    ImGui::TableSetColumnIndex(1);
    ViewportActor* remove = nullptr;
    OutputContentArea* removeArea = nullptr;
    if (ImGui::BeginChild("RenderContentSourcesTableExEx_dst", ImVec2(-1.0f, rowsHigh)))
    {
        if (ImGui::BeginTable("ObservedObjectsSourceTable_selected", 2))
        {
            ImGui::TableSetupColumn("btn", ImGuiTableColumnFlags_WidthFixed);
            ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthStretch);
            int row = 0;
            for (ViewportActor* o : observed)
            {
                if (!o) continue;
                ImGui::PushID(row++);
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                if (ImGui::SmallButton("-##remove")) remove = o;
                ImGui::TableSetColumnIndex(1);
                ImGui::TextUnformatted(o->Name.Text());
                ImGui::PopID();
            }
            if (withCanvasAreas && object.ContentSources)
            {
                std::vector<const ContentSource*> seen;
                std::vector<int> counts;
                for (OutputContentArea* area : object.ContentSources->Blocks)
                {
                    if (!area || !area->InputArea) continue;
                    char id[32];
                    std::snprintf(id, sizeof id, "%u_%u", object.VXId(), area->VXId());
                    ImGui::PushID(id);
                    ImGui::TableNextRow();
                    ImGui::TableSetColumnIndex(0);
                    if (ImGui::SmallButton("-##remove")) removeArea = area;
                    ImGui::TableSetColumnIndex(1);
                    const InputContentArea* in = area->InputArea;
                    const std::string source = in->Object ? in->Object->Name.Text() : "";
                    // Shown text only (the row's id is pushed above): a "##" in a source's name
                    // is part of the name.
                    std::string label;
                    if (in->WholeSource)
                    {
                        // A running number per source: the first area of a source is 0.
                        const auto at = std::find(seen.begin(), seen.end(), in->Owner);
                        int n = 0;
                        if (at == seen.end())
                        {
                            seen.push_back(in->Owner);
                            counts.push_back(1);
                        }
                        else
                            n = counts[static_cast<size_t>(at - seen.begin())]++;
                        label = source + "-" + std::to_string(n);
                    }
                    else
                        label = "Subarea " + area->LetterText() + " (" + source + ")";
                    ImGui::TextUnformatted(label.c_str(), label.c_str() + label.size());
                    ImGui::PopID();
                }
            }
            ImGui::EndTable();
        }
    }
    ImGui::EndChild();
    ImGui::EndTable();

    if (add)
        changed = (addPicked ? addPicked(*add) : object.TryAddObservedObjects({add})) || changed;
    if (remove)
        changed = object.TryRemoveObservedObjects({remove}) || changed;
    if (addArea || removeArea)
    {
        UndoController* undo = GetUndoController();
        const bool own = undo && !undo->InTransaction();
        if (own) undo->BeginTransaction(addArea ? "Add content area" : "Remove content area");
        if (addArea) changed = object.CreateContentSources({addArea}, nullptr, true) || changed;
        if (removeArea)
        {
            object.RemoveContentAreas({removeArea});
            changed = true;
        }
        if (own) undo->EndTransaction(true);
    }
    return changed;
}

void ViewportActor::DrawObservedObjectsTable(const std::vector<int32_t>& types, bool withCanvasAreas)
{
    std::vector<ViewportActor*> candidates;
    CollectActorsOfTypes(candidates, types);
    DrawObservedSourcesPicker(*this, std::move(candidates), ObservedObjects.Items(), withCanvasAreas);
}

// ---- tracker follow ----------------------------------------------------------------------------

SurfacePointPlacingRecord& SurfacePointPlacing()
{
    static SurfacePointPlacingRecord record;
    return record;
}

bool IsTrackingDeviceType(int32_t type)
{
    static const int32_t kTypes[] = {10013, 10015, 10016, 10017, 10018, 10019, 10023, 10025, 10026, 10033};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

TrackerDeviceHooks& GetTrackerDeviceHooks()
{
    static TrackerDeviceHooks hooks;
    return hooks;
}

void ViewportActor::DrawTrackerFollowPoints()
{
    const float scale = UiScale;
    const bool withDevice = TrackFolDevice.current != nullptr;
    const int columns = withDevice ? 7 : 6;
    int removeAt = -1;
    if (ImGui::BeginTable("pointData", columns, ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp))
    {
        ImGui::TableSetupColumn(" Name##Nametr", ImGuiTableColumnFlags_WidthStretch);
        if (withDevice) ImGui::TableSetupColumn("Marker##Nametr", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("X##Xtr", ImGuiTableColumnFlags_WidthFixed, 64.0f * scale);
        ImGui::TableSetupColumn("Y##Ytr", ImGuiTableColumnFlags_WidthFixed, 64.0f * scale);
        ImGui::TableSetupColumn("Z##Ztr", ImGuiTableColumnFlags_WidthFixed, 64.0f * scale);
        ImGui::TableSetupColumn("Color##Colortr", ImGuiTableColumnFlags_WidthFixed, 64.0f * scale);
        ImGui::TableSetupColumn("##Remove ", ImGuiTableColumnFlags_WidthFixed, 24.0f * scale);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < TrackFolObjPts.items.size(); ++i)
        {
            ZovAdaruPoint* point = FollowPoint(i);
            if (!point) continue;
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::SetNextItemWidth(-1.0f);
            InputSizedString32("##name", point->Name);
            if (withDevice)
            {
                ImGui::TableNextColumn();
                ImGui::SetNextItemWidth(-1.0f);
                InputSizedString64("##bcnledid", point->Names);
                if (ImGui::IsItemDeactivatedAfterEdit()) point->ParseLabel();
            }
            static const char* const kAxes[3] = {"##locpos.x", "##locpos.y", "##locpos.z"};
            for (int axis = 0; axis < 3; ++axis)
            {
                ImGui::TableNextColumn();
                ImGui::SetNextItemWidth(-1.0f);
                glm::vec3& local = *point->Pos.ValuePtr();
                const bool changed =
                    DragScalarClamped(kAxes[axis], ImGuiDataType_Float, &local[axis], 0.01f, nullptr, nullptr, "%.3f");
                if (ImGui::IsItemDeactivatedAfterEdit())
                {
                    point->Pos.Commit(PropFlag_Edit);
                    SpheresDirty = true;
                }
                else if (changed)
                    point->Pos.InvokeCallback(true);
            }
            ImGui::TableNextColumn();
            glm::vec3& colour = *point->EditColor.ValuePtr();
            if (ColorEditFinite("##clr", &colour.x, 3, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel))
                point->EditColor.InvokeCallback(true);
            if (ImGui::IsItemDeactivatedAfterEdit()) point->EditColor.Commit(PropFlag_Edit);
            ImGui::TableNextColumn();
            const float side = ImGui::GetFrameHeight();
            if (DeleteIconButton(ImVec2(side, side), ImGui::GetColorU32(ImGuiCol_Text))) removeAt = static_cast<int>(i);
            Tooltip("Remove");
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (removeAt >= 0) RemoveZovAdaruPoint(static_cast<size_t>(removeAt));
}

void ViewportActor::DrawTrackerFollowSection()
{
    if (!ImGui::CollapsingHeader("ZovAdaru")) return;
    const TrackerDeviceHooks& hooks = GetTrackerDeviceHooks();
    auto nameOf = [&](VDeviceNode* d) { return d && hooks.name ? hooks.name(*d) : std::string(); };

    VDeviceNode* device = TrackFolDevice.current;
    const std::string preview = device ? nameOf(device) : std::string("None");
    if (BeginNameCombo("Tracker device", preview))
    {
        if (ImGui::Selectable("None", false, device ? 0 : ImGuiSelectableFlags_Disabled) && device)
            TrackFolDevice.Set(nullptr, PropFlag_Edit);
        if (SceneRoot* root = GetSceneRoot())
        {
            int row = 0;
            for (VDeviceNode* d : root->DeviceNodeCollection.items)
            {
                if (!d || !hooks.type || !IsTrackingDeviceType(hooks.type(*d))) continue;
                // Under its own row's id, by its whole name: two names alike over their first
                // hundred bytes, or up to a "##", stay two entries.
                const bool current = d == device;
                if (NameSelectable(nameOf(d), row++, current,
                                   current ? ImGuiSelectableFlags_Disabled : 0) &&
                    !current)
                    TrackFolDevice.Set(d, PropFlag_Edit);
            }
        }
        ImGui::EndCombo();
    }
    Tooltip("Select the tracking device that is providing the tracking data for this object.");

    DrawTrackerFollowPoints();

    SurfacePointPlacingRecord& placing = SurfacePointPlacing();
    const bool placingHere = placing.mode == 1 && placing.target == this;
    if (ImGui::Button(placingHere ? "Stop adding##follower" : "Add point##follower", ImVec2(-1.0f, 0.0f)))
        placing = placingHere ? SurfacePointPlacingRecord{} : SurfacePointPlacingRecord{1, this};
    Tooltip("Add a ZovAdaru point. Refer to online documention for more information about ZovAdaru.");

    DrawVertexSnapOption();

    if (CheckboxProperty("Draw helper spheres", TrackFolRender)) SpheresDirty = true;
    Tooltip("Draws helper spheres where ZovAdaru points are.");
    if (TrackFolRender.current) DrawHelperSphereRadiusSetting();

    if (!TrackFolDevice.current) return;
    SeparatorWithText("Tracking");
    CheckboxProperty("Apply tracking follower transform", Apply);
    Tooltip("Update object transformation using incoming tracking device data.");
    const int lowest = 1;
    const int highest = 60;
    IntStepperProperty("Velocity buffer size", VelBufferSize, &lowest, &highest);
    if (ImGui::IsItemDeactivatedAfterEdit()) ApplyFollowWindow(VelBufferSize.current);
    Tooltip("Determines the number of frames over which the velocity is averaged, smoothing out rapid changes for "
            "more stable measurements.");
    const float lo = -32767.0f;
    const float hi = 32767.0f;
    CheckboxProperty("Enable interpolation", InterpolateData);
    Tooltip("Interpolate between incoming data points. Can smooth out jitter.");
    if (InterpolateData.current)
    {
        DragFloatProperty("Multiplier", InterpolateRate, 1.0f, &lo, &hi, "%.3f");
        Tooltip("Directional vector multiplier");
    }
    CheckboxProperty("Enable prediction", ExtrapolateData);
    Tooltip("Predict future positon based on velocity and rate. Can eliminate latency.");
    if (ExtrapolateData.current)
    {
        DragFloatProperty("Prediction rate", ExtrapolateRate, 0.01f, &lo, &hi, "%.3f");
        Tooltip("Prediction rate which is used for extrapolation. Related to frame rate of incoming data.");
    }
}
