#include "ui/NewObjectPopups.h"

#include "core/util/StringHelpers.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float kToRadians = 0.017453292f;
constexpr float kToDegrees = 57.29578f;

unsigned CountOfType(int type)
{
    const NewObjectPopupHooks& hooks = GetNewObjectPopupHooks();
    return hooks.countObjectsOfType ? hooks.countObjectsOfType(type) : 0u;
}

std::vector<std::string> ModelNames()
{
    const NewObjectPopupHooks& hooks = GetNewObjectPopupHooks();
    return hooks.modelAssetNames ? hooks.modelAssetNames() : std::vector<std::string>{};
}

void TakeFocusIfRequested(NewObjectDialogState& state)
{
    if (!state.focusRequest) return;
    ImGui::SetKeyboardFocusHere();
    state.focusRequest = false;
}

bool ResolutionField(NewObjectDialogState& state)
{
    const int32_t lowest[2] = {1, 1};
    const int32_t highest[2] = {std::max(1, MaxTextureSize), std::max(1, MaxTextureSize)};
    const bool changed =
        DragScalarClampedN("Resolution", ImGuiDataType_S32, state.Resolution, 2, 1.0f, lowest, highest, "%d");
    return changed || ImGui::IsItemDeactivatedAfterEdit();
}

// A field without bounds; a typed number no float holds leaves the value as it was.
void FreeFloatField(const char* label, float& value)
{
    DragScalarClamped(label, ImGuiDataType_Float, &value, 1.0f, nullptr, nullptr, "%.3f");
}

void NameField(NewObjectDialogState& state) { ImGui::InputText("Name", state.Name, sizeof state.Name); }

// "Add" spans the width; it, or Enter, reports the popup's type and closes it. Enter counts only
// when pressed while the popup shows: one still held from an earlier field or popup would add an
// object at the key's first repeat, unasked.
bool AddButton()
{
    const bool pressed = ImGui::Button("Add", ImVec2(-FLT_MIN, 24.0f * UiScale));
    if (pressed || ImGui::IsKeyPressed(UiKey_Enter, false))
    {
        ImGui::CloseCurrentPopup();
        return true;
    }
    return false;
}

void EndPopupWithEscape()
{
    if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

int DrawVideoScreenPopup(NewObjectDialogState& state)
{
    int result = kNoNewObject;
    if (!ImGui::BeginPopup(kVideoScreenPopup, ImGuiWindowFlags_NoMove)) return result;
    TakeFocusIfRequested(state);
    ResolutionField(state);
    NameField(state);
    DragScalarClampedN("Position", ImGuiDataType_Float, state.Position, 3, 1.0f, nullptr, nullptr, "%.3f");
    ImGui::Separator();
    FreeFloatField("Pixel pitch [mm]", state.PixelPitch);
    ImGui::Separator();
    if (AddButton()) result = 1;
    EndPopupWithEscape();
    return result;
}

int DrawLensPopup(NewObjectDialogState& state, const char* popup, int type)
{
    int result = kNoNewObject;
    if (!ImGui::BeginPopup(popup, ImGuiWindowFlags_NoMove)) return result;
    TakeFocusIfRequested(state);
    if (ResolutionField(state)) FollowLensToResolution(state);
    NameField(state);
    ImGui::Separator();
    DrawFieldOfViewEditor(glm::ivec2(state.Resolution[0], state.Resolution[1]), state.HFov, state.VFov,
                          state.ThrowRatio);
    ImGui::Separator();
    FreeFloatField("Horizontal shift", state.HShift);
    FreeFloatField("Vertical shift", state.VShift);
    ImGui::Separator();
    if (AddButton()) result = type;
    EndPopupWithEscape();
    return result;
}

int DrawModelPopup(NewObjectDialogState& state)
{
    int result = kNoNewObject;
    if (!ImGui::BeginPopup(kModelPopup, ImGuiWindowFlags_NoMove)) return result;
    const std::vector<std::string> models = ModelNames();
    const int32_t count = static_cast<int32_t>(models.size());
    if (state.focusRequest)
    {
        // The popup's first frame: a stale index starts over, a valid one names the object.
        if (state.ModelIndex >= count || state.ModelIndex < 0) state.ModelIndex = 0;
        if (state.ModelIndex < count) state.SetName(models[static_cast<size_t>(state.ModelIndex)]);
    }
    TakeFocusIfRequested(state);
    ResolutionField(state);
    NameField(state);
    ImGui::Separator();
    if (models.empty())
    {
        ImGui::TextDisabled("No 3D models to attach this object at");
    }
    else
    {
        const bool valid = state.ModelIndex >= 0 && state.ModelIndex < count;
        // Asset names are file names: a "##" in one is part of the name, never label markup.
        const std::string preview = valid ? models[static_cast<size_t>(state.ModelIndex)] : std::string();
        if (BeginNameCombo("3D Model", preview))
        {
            for (int32_t i = 0; i < count; ++i)
                if (NameSelectable(models[static_cast<size_t>(i)], i, i == state.ModelIndex))
                {
                    state.ModelIndex = i;
                    state.SetName(models[static_cast<size_t>(i)]);
                }
            ImGui::EndCombo();
        }
    }
    ImGui::Separator();
    if (AddButton()) result = 12;
    EndPopupWithEscape();
    return result;
}
}  // namespace

void NewObjectDialogState::SetName(const std::string& name)
{
    CopyTextToBuffer(Name, sizeof Name, name);
}

NewObjectDialogState& GetNewObjectDialogState()
{
    static NewObjectDialogState state;
    return state;
}

NewObjectPopupHooks& GetNewObjectPopupHooks()
{
    static NewObjectPopupHooks hooks;
    return hooks;
}

void PrepareNewStageObjectDialog(int type, const int32_t* modelIndex)
{
    NewObjectDialogState& state = GetNewObjectDialogState();
    switch (type)
    {
    case 1: state.SetName("Video screen " + std::to_string(CountOfType(1))); break;
    case 3: state.SetName("Thrower " + std::to_string(CountOfType(3))); break;
    case 4: state.SetName("Projector " + std::to_string(CountOfType(4))); break;
    case 12:
        state.SetName("3D Model " + std::to_string(CountOfType(12)));
        if (modelIndex && *modelIndex != -1) state.ModelIndex = *modelIndex;
        break;
    default: break;
    }
    state.focusRequest = true;
}

void FollowLensToResolution(NewObjectDialogState& state)
{
    const int32_t w = state.Resolution[0], h = state.Resolution[1];
    auto throwFromHorizontal = [&state] { state.ThrowRatio = 1.0f / (2.0f * std::tan(state.HFov * kToRadians * 0.5f)); };
    if (w == 0 || h == 0)
    {
        throwFromHorizontal();
        return;
    }
    const float a = static_cast<float>(w) / static_cast<float>(h);
    state.HFov = 2.0f * std::atan(std::tan(state.VFov * kToRadians * 0.5f) * a) * kToDegrees;
    throwFromHorizontal();
    state.VFov = 2.0f * std::atan(std::tan(state.HFov * kToRadians * 0.5f) / a) * kToDegrees;
    throwFromHorizontal();
    state.HFov = 2.0f * std::atan(0.5f / state.ThrowRatio) * kToDegrees;
    state.VFov = 2.0f * std::atan(std::tan(state.HFov * kToRadians * 0.5f) / a) * kToDegrees;
}

int DrawNewStageObjectPopups()
{
    NewObjectDialogState& state = GetNewObjectDialogState();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    int result = kNoNewObject;
    auto take = [&result](int reported) {
        if (reported != kNoNewObject) result = reported;
    };
    take(DrawVideoScreenPopup(state));
    take(DrawLensPopup(state, kThrowerPopup, 3));
    take(DrawLensPopup(state, kProjectorPopup, 4));
    take(DrawModelPopup(state));
    ImGui::PopStyleVar(2);
    return result;
}
