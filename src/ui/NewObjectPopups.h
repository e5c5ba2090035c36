// The small popups that ask for a new stage object's name and first values before it is made:
// video screen, thrower, projector and 3D model. The caller opens a popup by name after
// preparing the record, draws them every frame, and makes the object from the record when the
// draw reports the object's type.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The one record of the new-object popups (also the new-canvas popup's). Its values stay
// between popups: a second video screen starts from what the first left.
struct NewObjectDialogState
{
    static constexpr int kNameCapacity = 128;
    char Name[kNameCapacity] = "Unknown";
    float Position[3] = {0.0f, 0.0f, 0.0f};
    // When set, the first field of the next popup drawn takes the keyboard focus.
    bool focusRequest = false;
    int32_t Resolution[2] = {1920, 1080};
    float PixelPitch = 1.0f;  // millimetres
    float ThrowRatio = 1.263f;
    float HFov = 43.0214f;  // degrees
    float VFov = 25.0001f;  // degrees
    float HShift = 0.0f;
    float VShift = 0.0f;
    int32_t ModelIndex = 0;  // into the project's 3D-model assets
    bool flag = false;

    void SetName(const std::string& name);
};

NewObjectDialogState& GetNewObjectDialogState();

// The popup names and the stage-object type each reports.
inline constexpr const char* kVideoScreenPopup = "main_viewport_video_screen_context_menu";
inline constexpr const char* kThrowerPopup = "main_viewport_thrower_context_menu";
inline constexpr const char* kProjectorPopup = "main_viewport_projector_context_menu";
inline constexpr const char* kModelPopup = "main_viewport_batch_context_menu";
inline constexpr int kNoNewObject = 20;

// What the popups need of the stage and the assets (filled by the panels at start-up).
struct NewObjectPopupHooks
{
    // The number of stage objects of a type (flat video screens only for type 1).
    std::function<unsigned(int type)> countObjectsOfType;
    // The names of the project's 3D-model assets, in the order the model index counts them.
    std::function<std::vector<std::string>()> modelAssetNames;
};
NewObjectPopupHooks& GetNewObjectPopupHooks();

// Proposes the default name ("Projector 2" ...) and raises the focus request; for type 12 the
// model index is taken from *modelIndex unless that is -1. The caller then opens the popup.
void PrepareNewStageObjectDialog(int type, const int32_t* modelIndex);
// Draws whichever popup is open; the type whose "Add" (or Enter) was used this frame, else 20.
int DrawNewStageObjectPopups();

// The lens values after the resolution changed: the angles follow the new aspect (when both
// sides are non-zero) and the throw ratio follows the horizontal angle.
void FollowLensToResolution(NewObjectDialogState& state);
