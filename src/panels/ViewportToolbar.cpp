// The Viewport window's toolbar: five collapsible sections of icon buttons. Every button that
// names a stage-object kind starts a drag of that kind when pressed; released over itself it is
// a click, released over the picture the viewport's drop creates the object there.
#include "panels/ViewportToolbar.h"

#include "stage/TransformGizmo.h"
#include "panels/StageObjectCreation.h"

#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/DragDropState.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/ObjectsWindow.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <random>

const char* const kToolbarSectionKeys[ViewportToolbarState::kSectionCount] = {
    "toolbarSettings", "toolbarTransform", "toolbarObjects", "toolbarOkul", "toolbarTools"};

ViewportToolbarState& GetViewportToolbarState()
{
    static ViewportToolbarState state;
    return state;
}

int& GizmoMode() { return GetGizmoSettings().mode; }
bool& GizmoAxesGlobal() { return GetGizmoSettings().globalSystem; }

ViewportToolbarHooks& GetViewportToolbarHooks()
{
    static ViewportToolbarHooks hooks;
    return hooks;
}

namespace
{
std::function<float()>& RandomSource()
{
    static std::function<float()> source;
    return source;
}

float Uniform01()
{
    if (RandomSource()) return RandomSource()();
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine);
}

float UniformIn(float lo, float hi) { return lo + (hi - lo) * Uniform01(); }

glm::vec3 RandomFloorPoint() { return {UniformIn(-1.0f, 1.0f), 1.0f, UniformIn(-1.0f, 1.0f)}; }

// Built-in tooltip texts by index.
constexpr int kTipClickOrDrag = 0;
constexpr int kTipClickOrDragPopup = 1;
constexpr int kTipPeople = 2;

// Kinds of stage objects (as the stage numbers them).
constexpr int32_t kKindVideoScreen = 1, kKindThrower = 3, kKindProjector = 4, kKindFixture = 6,
                  kKindFixturePlacement = 7, kKindNull = 9, kKindPrimitive = 11, kKindModel = 12, kKindMarker = 13,
                  kKindOkul = 14, kKindPeople = 15, kKindZovAdaru = 16, kKindVortrackSensor = 17,
                  kKindVortrackSystem = 18, kKindOkulSystem = 19;

// Atlas icons of the kinds, as the rows and the add menu show them.
int VideoScreenIcon(int32_t kind) { return VideoScreenTypeIcon(kind); }
int ThrowerIcon(int32_t kind) { return ThrowerTypeIcon(kind); }

float ButtonSide() { return 26.0f * UiScale; }
ImVec2 ButtonSize() { return ImVec2(ButtonSide(), ButtonSide()); }
ImVec2 ButtonInset() { return ImVec2(3.0f * UiScale, 3.0f * UiScale); }

ImVec4 Tint(bool highlighted)
{
    return highlighted ? ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive) : ImGui::GetStyleColorVec4(ImGuiCol_Text);
}

double NowMs() { return ImGui::GetTime() * 1000.0; }

void ToolTip(const char* title, const char* text)
{
    if (ImGui::IsItemHovered()) DelayedTooltip(title, text, false);
}
void ToolTipById(const char* title, int index)
{
    if (ImGui::IsItemHovered()) DelayedTooltipById(title, index);
}

// The press of a creation button: the kind goes into the drag record, and while the button is
// held an arrow follows the cursor. True when the release over the button is a click.
bool CreationGesture(int32_t kind, bool skipKindTest)
{
    DragDropRecord& drag = DragDropState();
    if (ImGui::IsItemActivated()) drag.newObjectType = kind;
    if (ImGui::IsItemActive())
    {
        const ImGuiIO& io = ImGui::GetIO();
        DrawListArrow(ImGui::GetForegroundDrawList(), io.MouseClickedPos[0], io.MousePos,
                      ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive), 2.0f * UiScale);
    }
    return ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
           (skipKindTest || drag.newObjectType == kind);
}

// A creation button with its kind: the icon button, its tooltip, the gesture.
bool KindButton(const char* id, int icon, int32_t kind, const char* title, int tip, bool highlighted = false)
{
    IconButton(id, IconAtlasTexture, ButtonSize(), ButtonInset(), icon, Tint(highlighted));
    ToolTipById(title, tip);
    return CreationGesture(kind, false);
}

void AddAt(int32_t kind, glm::vec3 point, int32_t variant = -1)
{
    if (const auto& add = GetViewportToolbarHooks().addObjectAt) add(kind, variant, point);
}

void Prepare(int32_t kind)
{
    if (const auto& prepare = GetViewportToolbarHooks().prepareNewObjectRequest) prepare(kind, -1);
}

int Count(const std::function<int()>& count) { return count ? count() : 0; }

// The video-screen and thrower buttons: a quick click opens the creation popup, a press held
// for a sixth of a second over the button opens the kind list instead.
void SplitButton(const char* id, std::span<VLabel> kinds, int icon, int32_t kind, double& pressStamp,
                 const char* kindPopup, const char* createPopup, bool highlighted)
{
    IconButton(id, IconAtlasTexture, ButtonSize(), ButtonInset(), icon, Tint(highlighted), false, false, true);
    ToolTipById(kinds.front().label, kTipClickOrDragPopup);
    const bool activated = ImGui::IsItemActivated();
    const bool click = CreationGesture(kind, true);
    if (activated) pressStamp = NowMs();
    if (!ImGui::IsItemActive() && !activated && !click) pressStamp = 0.0;
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && pressStamp > 0.0 &&
        NowMs() - pressStamp > 1000.0 / 6.0)
    {
        ImGui::OpenPopup(kindPopup);
        pressStamp = 0.0;
        return;
    }
    if (click)
    {
        pressStamp = 0.0;
        Prepare(kind);
        ImGui::OpenPopup(createPopup);
    }
}

void KindPopup(const char* name, std::span<VLabel> kinds, int (*iconOf)(int32_t))
{
    if (!ImGui::BeginPopup(name)) return;
    for (std::size_t i = 0; i < kinds.size(); ++i)
    {
        ImGui::PushID(static_cast<int>(i));
        const bool chosen = IconButton("kind", IconAtlasTexture, ButtonSize(), ButtonInset(), iconOf(kinds[i].value),
                                       Tint(i == 0));
        if (ImGui::IsItemHovered()) ImmediateTooltip(kinds[i].label);
        ImGui::PopID();
        if (chosen)
        {
            MakeKindDefault(kinds, i);
            ImGui::CloseCurrentPopup();
            break;
        }
    }
    // Escape closes the list; this also ends the popup.
    EndPopupOnEscape();
}

// One section: the header bound to its flag and, while open, a rounded backdrop behind its
// `buttons` buttons. Returns the header's menu choice.
int SectionHeader(const char* id, const char* tooltip, bool& open, int buttons)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float side = ButtonSide();
    const int choice = CollapsableButton(draw, id, at, ImVec2(side, 6.0f * UiScale), &open);
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, tooltip, false);
    if (open)
    {
        const ImVec2 top = ImGui::GetCursorScreenPos();
        const float spacing = ImGui::GetStyle().ItemSpacing.y;
        const ImVec2 bottom(top.x + side, top.y + buttons * (side + spacing) - spacing);
        ImVec4 backdrop = ImGui::GetStyleColorVec4(ImGuiCol_FrameBg);
        backdrop.w *= 0.75f;
        draw->AddRectFilled(top, bottom, ImGui::GetColorU32(backdrop), 3.0f * UiScale);
    }
    return choice;
}
}  // namespace

void SetToolbarRandom(std::function<float()> uniform01) { RandomSource() = std::move(uniform01); }

namespace
{
ImVec2 ToolbarPadding() { return ImVec2(4.0f * UiScale, 6.0f * UiScale); }
}  // namespace

float ViewportToolbarWidth() { return ButtonSide() + 2.0f * ToolbarPadding().x; }

void DrawViewportToolbar(unsigned imageTexture, float contentWidth)
{
    ViewportToolbarState& state = GetViewportToolbarState();
    ViewportToolbarHooks& hooks = GetViewportToolbarHooks();
    float width = ViewportToolbarWidth();
    if (state.scrollbarShown) width += ImGui::GetStyle().ScrollbarSize;
    ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysUseWindowPadding;
    if (!state.hovered && !state.scrollbarDragged) flags |= ImGuiWindowFlags_NoScrollbar;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetContentRegionAvail().y;
    // The picture runs on behind the toolbar: its left slice fills the column.
    if (imageTexture && contentWidth > 0.0f)
        ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(imageTexture)), origin,
                                             ImVec2(origin.x + width, origin.y + height), ImVec2(0, 1),
                                             ImVec2(width / contentWidth, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ToolbarPadding());
    ImGui::BeginChild("ViewportToolbarWindow", ImVec2(width, 0), false, flags);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGuiWindow* self = ImGui::GetCurrentWindow();
    state.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    state.scrollbarShown = self->ScrollbarY;
    state.scrollbarDragged = ImGui::GetActiveID() == ImGui::GetWindowScrollbarID(self, ImGuiAxis_Y);
    const ImGuiID videoCreateId = ImGui::GetID(kPopupVideoScreenCreate);
    const ImGuiID throwerKindsId = ImGui::GetID(kPopupThrowerKinds);

    int allChoice = 0;
    auto keep = [&allChoice](int choice) {
        if (choice) allChoice = choice;
    };
    bool* open = hooks.sectionFlags ? hooks.sectionFlags() : state.sections;

    // Viewport controls.
    keep(SectionHeader("vp_settings_collapse", "Viewport controls", open[ViewportToolbarState::Section_Settings], 2));
    if (open[ViewportToolbarState::Section_Settings])
    {
        if (IconButton("vp_settings", IconAtlasTexture, ButtonSize(), ButtonInset(), 16, Tint(false)))
            ImGui::OpenPopup(kPopupViewportSettings);
        ToolTip(nullptr, "Viewport preferences");
        const bool snap = GetVertexSnap();
        if (IconButton("snap_to_vertex", IconAtlasTexture, ButtonSize(), ButtonInset(), 76, Tint(snap)))
            SetVertexSnap(!snap);
        ToolTip(nullptr, "Snap to vertex");
    }

    // Transform controls.
    keep(SectionHeader("vp_movement", "Transform controls", open[ViewportToolbarState::Section_Transform], 3));
    if (open[ViewportToolbarState::Section_Transform])
    {
        struct ModeButton
        {
            const char* id;
            int icon;
            const char* title;
            const char* text;
        };
        static const ModeButton modes[3] = {{"vp_translate", 57, "Translate", "Switch to translate"},
                                            {"vp_rotate", 87, "Rotate", "Switch to rotate"},
                                            {"vp_scale", 66, "Scale", "Switch to scale"}};
        for (int m = 0; m < 3; ++m)
        {
            if (IconButton(modes[m].id, IconAtlasTexture, ButtonSize(), ButtonInset(), modes[m].icon,
                           Tint(GizmoMode() == m)))
                GizmoMode() = m;
            ToolTip(modes[m].title, modes[m].text);
        }
    }

    // Content objects.
    const bool fixtures = Count(hooks.fixtureModelCount) > 0;
    const bool models = Count(hooks.modelAssetCount) > 0;
    keep(SectionHeader("vp_content_objects", "Content objects", open[ViewportToolbarState::Section_Objects],
                       5 + (fixtures ? 1 : 0) + (models ? 1 : 0)));
    if (open[ViewportToolbarState::Section_Objects])
    {
        SplitButton("vp_addvideoScreen", VideoScreenKinds(), VideoScreenIcon(VideoScreenKinds().front().value),
                    kKindVideoScreen, state.videoScreenPress, kPopupVideoScreenKinds, kPopupVideoScreenCreate,
                    ImGui::IsPopupOpen(videoCreateId, 0));
        if (KindButton("vp_addprojector", 17, kKindProjector, "Projector", kTipClickOrDragPopup))
        {
            Prepare(kKindProjector);
            ImGui::OpenPopup(kPopupProjectorCreate);
        }
        SplitButton("vp_addthrower", ThrowerKinds(), ThrowerIcon(ThrowerKinds().front().value), kKindThrower,
                    state.throwerPress, kPopupThrowerKinds, kPopupThrowerCreate, ImGui::IsPopupOpen(throwerKindsId, 0));
        if (fixtures && KindButton("vp_addfixture", 30, kKindFixture, "DMX Fixture", kTipClickOrDragPopup))
            ImGui::OpenPopup(kPopupFixture);
        if (KindButton("vp_addfixtureplacement", 31, kKindFixturePlacement, "DMX Fixture Placement", kTipClickOrDrag) &&
            hooks.requestFixturePlacement)
            hooks.requestFixturePlacement(RandomFloorPoint());
        if (models && KindButton("vp_addimported", 11, kKindModel, "Imported 3D models", kTipClickOrDragPopup))
        {
            Prepare(kKindModel);
            ImGui::OpenPopup(kPopupModelCreate);
        }
        if (KindButton("vp_addprimitive", 28, kKindPrimitive, "Primitives", kTipClickOrDragPopup))
            ImGui::OpenPopup(kPopupPrimitive);
    }

    // Vortrack and Okul.
    keep(SectionHeader("vp_okul_objects", "Vortrack & Okul", open[ViewportToolbarState::Section_Okul], 5));
    if (open[ViewportToolbarState::Section_Okul])
    {
        if (KindButton("vp_addvortracksystemobject", 65, kKindVortrackSystem, "Vortrack system", kTipClickOrDrag))
            AddAt(kKindVortrackSystem, RandomFloorPoint());
        if (KindButton("vp_add3dsensor", 71, kKindVortrackSensor, "Vortrack sensor", kTipClickOrDrag))
            AddAt(kKindVortrackSensor, {0.0f, 3.0f, 0.0f});
        // The Vortrack pair and the Okul pair are set apart by a thin line.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + 2.0f, at.y - 1.0f), ImVec2(at.x + ButtonSide() - 2.0f, at.y - 1.0f),
                                            ImGui::GetColorU32(ImGuiCol_Separator));
        if (KindButton("vp_addokulsystem", 75, kKindOkulSystem, "Okul system", kTipClickOrDrag))
            AddAt(kKindOkulSystem, {0.0f, 1.0f, 0.0f});
        if (KindButton("vp_addokul", 44, kKindOkul, "Okul camera", kTipClickOrDrag))
            AddAt(kKindOkul, {0.0f, 1.0f, 0.0f});
        if (KindButton("vp_addtrackerobject", 101, kKindZovAdaru, "ZovAdaru system", kTipClickOrDrag))
            AddAt(kKindZovAdaru, RandomFloorPoint());
    }

    // Tools.
    const int people = Count(hooks.peopleModelCount);
    keep(SectionHeader("vp_tools", "Tools", open[ViewportToolbarState::Section_Tools], 3 + (people > 0 ? 1 : 0)));
    if (open[ViewportToolbarState::Section_Tools])
    {
        if (KindButton("vp_addnullobject", 35, kKindNull, "Null object", kTipClickOrDrag))
            AddAt(kKindNull, RandomFloorPoint());
        if (KindButton("vp_addmarker", 21, kKindMarker, "Marker", kTipClickOrDrag)) AddAt(kKindMarker, RandomFloorPoint());
        const bool measuring = hooks.measureToolActive && hooks.measureToolActive();
        if (IconButton("vp_addmeasure", IconAtlasTexture, ButtonSize(), ButtonInset(), kMeasureToolIcon, Tint(measuring)) &&
            hooks.toggleMeasureTool)
            hooks.toggleMeasureTool();
        ToolTip("Distance Measure",
                "Toogle distance measurement mode. Click anywhere to select first point of measurement,\nthen click "
                "again to select second point of measurement. Rigth-click to exit measurement mode.");
        if (measuring && ImGui::IsKeyPressed(UiKey_Escape, false) && hooks.endMeasureTool) hooks.endMeasureTool();
        if (people > 0)
        {
            IconButton("vp_addmodel", IconAtlasTexture, ButtonSize(), ButtonInset(), 38, Tint(false));
            ToolTipById("People", kTipPeople);
            if (CreationGesture(kKindPeople, false) && hooks.addPerson)
            {
                const float e = hooks.gridHalfExtent ? hooks.gridHalfExtent() : 5.0f;
                const int index = std::min(people - 1, static_cast<int>(Uniform01() * static_cast<float>(people)));
                hooks.addPerson(index, {UniformIn(-e, e), 0.0f, UniformIn(-e, e)});
            }
        }
    }

    if (allChoice == 1 || allChoice == 2)
        std::fill(open, open + ViewportToolbarState::kSectionCount, allChoice == 2);

    KindPopup(kPopupThrowerKinds, ThrowerKinds(), ThrowerIcon);
    KindPopup(kPopupVideoScreenKinds, VideoScreenKinds(), VideoScreenIcon);
    if (hooks.drawPopups) hooks.drawPopups();
    ImGui::EndChild();
}
