// The Okul camera's editor window (the rendered view beside the device image) and its sections
// of the stage-object inspector: the frustum with the lens override, the observed objects, the
// resolution, the device with its preview and the object menu's entries.
#include "calibration/okulcamera/VOkulCamera.h"

#include "core/object/UndoController.h"
#include "core/util/NodeTexture.h"
#include "core/util/ObjectHousekeeping.h"
#include "devices/DeviceController.h"
#include "devices/VDeviceNode.h"
#include "stage/ContentDrawing.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageQueries.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/KeyboardState.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"
#include "ui/VecConversions.h"
#include "ui/WindowRegistry.h"
#include "stage/objects/PoseEstimationSetup.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
ImTextureID OkulTextureId(unsigned id) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)); }

void OkulCross(ImDrawList* drawList, glm::vec2 a, glm::vec2 b, ImU32 colour)
{
    drawList->AddLine(Im(a), Im(b), colour);
    drawList->AddLine(ImVec2(a.x, b.y), ImVec2(b.x, a.y), colour);
}

OkulPoseCanvasDrawer g_okulPoseCanvas;
OkulPosePanelDrawer g_okulPosePanel;

// Key codes as the window back end puts letters into Dear ImGui's key array.
constexpr int kOkulKeyH = 'h';
constexpr int kOkulKeyS = 's';
}  // namespace

void SetOkulPoseDrawers(OkulPoseCanvasDrawer canvas, OkulPosePanelDrawer panel)
{
    g_okulPoseCanvas = std::move(canvas);
    g_okulPosePanel = std::move(panel);
}

// ---- the editor window ------------------------------------------------------------------------------

OkulEditorWindow::OkulEditorWindow(VOkulCamera& camera) : m_camera(camera)
{
    // Ctrl with the wheel or a middle drag moves the camera in its pose view.
    contentTakesCtrlGestures = true;
    ResetView();
}

std::string OkulEditorWindow::GetTitle() { return std::string(m_camera.Name.Text()) + "###" + uniqueId; }

void OkulEditorWindow::ResetView()
{
    // Two of the window's 24 zoom steps: an image pixel is a twelfth of a screen pixel.
    view->zoomLevel = 2.0f;
    view->pan = glm::vec2(-512.0f, -256.0f);
}

void OkulEditorWindow::DrawContent(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
{
    (void)size;
    const float k = ContentScale();
    const glm::vec2 anchor = origin - view->pan;
    const ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    const ImU32 frame = ImGui::GetColorU32(ImGuiCol_Border);
    const float textHeight = ImGui::GetTextLineHeight();

    // Left: the view rendered from the camera's pose.
    const glm::vec2 res(glm::max(m_camera.Resolution.current, glm::ivec2(1)));
    const glm::vec2 leftMin(anchor.x - res.x * k, anchor.y), leftMax(anchor.x, anchor.y + res.y * k);
    const std::shared_ptr<NodeTexture> stream = m_camera.GetContentTexture();
    if (stream)
        drawList->AddImage(OkulTextureId(stream->GetId()), Im(leftMin), Im(leftMax), ImVec2(0, 1), ImVec2(1, 0));
    else
        OkulCross(drawList, leftMin, leftMax, disabled);
    drawList->AddRect(Im(leftMin), Im(leftMax), frame);
    std::string label;
    AppendActorSourceLabel(&m_camera, label);
    if (ImGui::CalcTextSize(label.c_str()).x < leftMax.x - leftMin.x)
        drawList->AddText(ImVec2(leftMin.x, leftMin.y - textHeight * 1.5f), frame, label.c_str());

    // Right: the device image (or the captured image), with the rendered view over it.
    OkulDeviceItem* device = m_camera.Device();
    std::shared_ptr<NodeTexture> image = m_camera.DeviceTexture;
    if (!image) image = m_camera.CaptureTexture;
    const glm::vec2 imageSize = image ? glm::vec2(image->GetWidth(), image->GetHeight()) : res;
    const glm::vec2 rightMin = anchor, rightMax(anchor.x + imageSize.x * k, anchor.y + imageSize.y * k);
    if (image)
        drawList->AddImage(OkulTextureId(image->GetId()), Im(rightMin), Im(rightMax), ImVec2(0, 1), ImVec2(1, 0));
    else
        OkulCross(drawList, rightMin, rightMax, disabled);
    if (m_camera.OverlayOpacity != 0.0f && stream)
        drawList->AddImage(OkulTextureId(stream->GetId()), Im(rightMin), Im(rightMax), ImVec2(0, 1), ImVec2(1, 0),
                           ImGui::GetColorU32(ImVec4(1.0f, 1.0f, 1.0f, m_camera.OverlayOpacity)));
    drawList->AddRect(Im(rightMin), Im(rightMax), frame);
    std::string caption;
    ImU32 captionColour = disabled;
    const OkulCameraDeviceLink& link = GetOkulCameraDeviceLink();
    if (device && m_camera.DeviceTexture)
    {
        char text[320];
        std::snprintf(text, sizeof text, "%s\n%d x %d px", link.name ? link.name(*device).c_str() : "",
                      m_camera.DeviceTexture->GetWidth(), m_camera.DeviceTexture->GetHeight());
        caption = text;
        captionColour = frame;
    }
    else
        caption = device ? "No stream texture\nDefault texture size" : "No parent device\nDefault texture size";
    if (ImGui::CalcTextSize(caption.c_str()).x < rightMax.x - rightMin.x)
        drawList->AddText(ImVec2(rightMin.x, rightMin.y - textHeight * 2.5f), captionColour, caption.c_str());

    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
    // The pose view, where it is drawn, takes the view's keys itself (S among them): switched
    // here as well, the snap went on and off again at every press.
    const bool poseView = g_okulPoseCanvas && m_camera.PoseSetup;
    if (poseView)
    {
        PoseCanvasLayout layout;
        layout.pictureMin = leftMin;
        layout.pictureMax = leftMax;
        layout.outputMin = rightMin;
        layout.outputMax = rightMax;
        layout.resolution = glm::max(m_camera.Resolution.current, glm::ivec2(1));
        g_okulPoseCanvas(*m_camera.PoseSetup, m_camera, layout, hovered);
    }
    if (hovered && !ImGui::IsAnyItemActive())
    {
        if (ImGui::IsKeyPressed(kOkulKeyH, false)) ResetView();
        if (!poseView && ImGui::IsKeyPressed(kOkulKeyS, false) && !IsControlDown)
            SetVertexSnap(!GetVertexSnap());
    }
}

void OkulEditorWindow::DrawSettingsPanel()
{
    if (ImGui::CollapsingHeader("UI", ImGuiTreeNodeFlags_DefaultOpen))
    {
        m_camera.DrawOverlayOpacity();
        if (PoseEstimationSetup* setup = m_camera.PoseSetup)
        {
            ImGui::Checkbox("Show labels##projector3dcal", &setup->ShowLabels);
            ImGui::Checkbox("Show projected point popup##projector3dcal", &setup->ShowProjectedPointPopup);
        }
    }
    if (g_okulPosePanel && m_camera.PoseSetup) g_okulPosePanel(*m_camera.PoseSetup, m_camera);
    const OkulCameraDeviceLink& link = GetOkulCameraDeviceLink();
    if (OkulDeviceItem* device = m_camera.Device(); device && link.drawSettings)
        link.drawSettings(*device);
    else
        ImGui::TextUnformatted("No source device");
}

void VOkulCamera::OpenEditor()
{
    m_editor->open = true;
    RequestWindowFocus(m_editor->GetTitle());
}

void VOkulCamera::DrawEditorWindow()
{
    if (!m_editor->open) return;
    m_editor->Draw(1);
}

// ---- inspector ------------------------------------------------------------------------------------------

bool VOkulCamera::DrawOverlayOpacity()
{
    const float lo = 0.0f, hi = 1.0f;
    if (!DragScalarClamped("Overlay opacity", ImGuiDataType_Float, &OverlayOpacity, 0.01f, &lo, &hi, "%.3f"))
        return false;
    OverlayOpacity = std::isfinite(OverlayOpacity) ? std::clamp(OverlayOpacity, 0.0f, 1.0f) : 1.0f;
    return true;
}

void VOkulCamera::DrawTypeSection()
{
    if (!ImGui::CollapsingHeader("Frustum")) return;
    const auto found = OkulLensPresets.find(Lens.current);
    const char* current = found != OkulLensPresets.end() ? found->second : "None";
    if (ImGui::BeginCombo("Lens override##vimbaDeviceLens", current))
    {
        for (const auto& [value, label] : OkulLensPresets)
            if (ImGui::Selectable(label, value == Lens.current))
            {
                // One undo step that holds the angle and shifts the preset gives as well as the
                // lens, recorded before it: undoing the lens applies the "None" preset, and the
                // angle and shifts recorded earlier then come back over it.
                ScopedUndoStep step("");
                const float hfov = HFov.current, vshift = VShift.current, hshift = HShift.current;
                ApplyLensPreset(value);
                const float toHFov = HFov.current, toVShift = VShift.current, toHShift = HShift.current;
                HFov.SetSilently(hfov);
                VShift.SetSilently(vshift);
                HShift.SetSilently(hshift);
                HFov.Set(toHFov, PropFlag_Edit);
                VShift.Set(toVShift, PropFlag_Edit);
                HShift.Set(toHShift, PropFlag_Edit);
                Lens.Set(value, PropFlag_Edit);
                ApplyLensPreset(value);
            }
        ImGui::EndCombo();
    }
    if (DrawFrustumSection()) Lens.SetSilently(OkulLenseType_None);
}

void VOkulCamera::DrawSourcesSection()
{
    SeparatorWithText("Sources");
    std::vector<ViewportActor*> candidates;
    CollectActorsOfTypes(candidates, {ViewportActorType_Model3D, ViewportActorType_Fixture, ViewportActorType_Primitive,
                                      ViewportActorType_VideoScreen, ViewportActorType_ZovAdaruSystem});
    // A fixture picked here is observed beside the surfaces (the camera's view draws it too),
    // where objects handed over at once, as a drop is, are taken only when they are surfaces.
    DrawObservedSourcesPicker(*this, std::move(candidates), ObservedObjects.Items(), false, [this](ViewportActor& picked) {
        if (!CanObserve(picked)) return false;
        const size_t before = ObservedObjects.Size();
        AddObservedObjects({&picked});
        return ObservedObjects.Size() != before;
    });
}

void VOkulCamera::DrawContentSettings()
{
    if (Device())
        ImGui::Text("%d x %d px", Resolution.current.x, Resolution.current.y);
    else
        DrawResolutionField("Resolution");
}

void VOkulCamera::DrawResolutionField(const char* label)
{
    if (!DragResolutionProperty(label, Resolution)) return;
    UpdateVerticalFov();
    HFov.SetSilently(2.0f * std::atan(0.5f / std::max(ThrowRatio.current, kMinThrowRatio)) * kRadToDeg);
    UpdateThrowRatio();
    InvalidateContent();
    OnOwnPropertyChanged(PropId_Resolution);
}

void VOkulCamera::DrawContentContextMenu()
{
    if (ImGui::MenuItem("Setup", "Double click")) OpenEditor();
    if (ImGui::MenuItem("Look at target", "Shift + F", LookAtMode))
    {
        const auto& observed = ObservedObjects.Items();
        if (!observed.empty() && observed.front()) LookAtPoint(glm::vec3(observed.front()->WorldMatrix[3]), false);
    }
}

void VOkulCamera::DrawNDisplaySection()
{
    if (!ImGui::CollapsingHeader("Device", ImGuiTreeNodeFlags_DefaultOpen)) return;
    const OkulCameraDeviceLink& link = GetOkulCameraDeviceLink();
    OkulDeviceItem* device = Device();
    const std::string current = device && link.name ? link.name(*device) : std::string("None");
    // Device names are the user's text: drawn whole, each row under its own number.
    if (BeginNameCombo("Device node", current))
    {
        if (ImGui::Selectable("None", !device)) SourceDevice.Set(nullptr, PropFlag_Edit);
        std::vector<VDeviceNode*> nodes;
        if (DeviceController* controller = GetDeviceController())
            controller->CollectDevicesByType(nodes, GetSourceDeviceTypes());
        int row = 0;
        for (VDeviceNode* node : nodes)
            if (NameSelectable(node->NameText(), row++, SourceDevice.current == node)) SetSourceDevice(node);
        ImGui::EndCombo();
    }
    std::shared_ptr<NodeTexture> preview = DeviceTexture;
    if (!preview) preview = CaptureTexture;
    if (!preview) preview = GetContentTexture();
    if (preview)
    {
        const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
        ImVec2 at = ImGui::GetCursorScreenPos();
        ThumbnailTexture thumbnail{OkulTextureId(preview->GetId()), preview->GetWidth(), preview->GetHeight()};
        bool flip = true;
        float shown = width;
        DrawTextureThumbnail(thumbnail, Name.Text(), &flip, &shown, &at, nullptr);
        const std::shared_ptr<NodeTexture> stream = GetContentTexture();
        if (stream && OverlayOpacity != 0.0f && stream->GetWidth() > 0)
        {
            const float h = shown * static_cast<float>(stream->GetHeight()) / static_cast<float>(stream->GetWidth());
            ImGui::GetWindowDrawList()->AddImage(OkulTextureId(stream->GetId()), at, ImVec2(at.x + shown, at.y + h),
                                                 ImVec2(0, 1), ImVec2(1, 0),
                                                 ImGui::GetColorU32(ImVec4(1.0f, 1.0f, 1.0f, OverlayOpacity)));
        }
    }
    ImGui::BeginDisabled(!device);
    if (ImGui::Button("Refresh texture##okulStream", ImVec2(-1.0f, 0.0f)) && device && link.refreshTexture)
        link.refreshTexture(*device);
    ImGui::EndDisabled();
    if (preview)
    {
        ImGui::Separator();
        DrawOverlayOpacity();
    }
}
