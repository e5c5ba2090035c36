// The window "Okul 2.0 (Beta)": the side panel that chooses the Okul system, edits it, starts
// the flows and shows the log, the two views with one tile per projector and per camera, where
// stream references of world points are placed and dragged, and the capture's progress dialog.
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "core/object/MasterObjectList.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "core/util/Paths.h"
#include "stage/StageQueries.h"
#include "stage/VpCaptureDevice.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>

namespace fs = std::filesystem;

namespace
{
ImTextureID TextureOf(const std::shared_ptr<NodeTexture>& texture)
{
    return texture ? reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture->GetId())) : ImTextureID{};
}

const ImU32 kGrey = IM_COL32(128, 128, 128, 255);

// A combo of stage objects of one type with "None" first; true when the choice changed.
template <class T>
bool ObjectCombo(const char* label, VXObjectRefProperty<T>& property, int32_t type)
{
    T* current = property.current;
    const ViewportActor* shown = current ? static_cast<const ViewportActor*>(current) : nullptr;
    bool changed = false;
    if (!ImGui::BeginCombo(label, shown ? shown->Name.Text() : "None")) return false;
    if (ImGui::Selectable("None", current == nullptr, current == nullptr ? ImGuiSelectableFlags_Disabled : 0))
    {
        property.Set(nullptr);
        changed = true;
    }
    std::vector<ViewportActor*> candidates;
    CollectActorsOfTypes(candidates, {type});
    for (ViewportActor* a : candidates)
    {
        T* candidate = dynamic_cast<T*>(a);
        if (!candidate) continue;
        ImGui::PushID(a);
        const bool selected = candidate == current;
        if (ImGui::Selectable(a->Name.Text(), selected, selected ? ImGuiSelectableFlags_Disabled : 0))
        {
            property.Set(candidate);
            changed = true;
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
    return changed;
}
}  // namespace

glm::vec2 OKULControllerV2::TileSize(const ViewportActor& object, float zoom) const
{
    glm::ivec2 resolution = const_cast<ViewportActor&>(object).GetResolution();
    resolution = glm::max(resolution, glm::ivec2(1));
    return glm::vec2(resolution) * zoom / 24.0f;
}

void OKULControllerV2::DrawWindowBody()
{
    ForgetObjectsThatLeft();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float canvasWidth = std::max(avail.x * 0.7f, 1.0f);
    ImGui::BeginChild("okul2_content", ImVec2(canvasWidth, std::max(avail.y, 1.0f)), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    DrawContent(glm::vec2(at.x, at.y), glm::vec2(size.x, size.y), ImGui::GetWindowDrawList());
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("okul2_settings", ImVec2(0.0f, std::max(avail.y, 1.0f)));
    DrawSettingsPanel();
    ImGui::EndChild();
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && ImGui::IsKeyPressed(ImGuiKey_Escape))
    {
        int key = 27;
        OnKey(key);
    }
}

void OKULControllerV2::DrawContent(const glm::vec2& origin, const glm::vec2& size, ImDrawList*)
{
    const float projectorHeight = std::max(size.y * viewSplit, 1.0f);
    ImGui::BeginChild("okul_projector", ImVec2(size.x, projectorHeight), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoMove);
    DrawProjectorStrip(origin - projectorPan);
    ImGui::EndChild();
    ImGui::BeginChild("okul_camera", ImVec2(size.x, 0.0f), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoMove);
    const ImVec2 cameraOrigin = ImGui::GetWindowPos();
    if (ActiveWorldPoint)
    {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const char* banner = "ADD STREAM REFERENCE";
        const ImVec2 text = ImGui::CalcTextSize(banner);
        const ImVec2 at(cameraOrigin.x + (size.x - text.x) * 0.5f, cameraOrigin.y + 4.0f);
        dl->AddRectFilled(ImVec2(at.x - 6, at.y - 2), ImVec2(at.x + text.x + 6, at.y + text.y + 2), kGrey);
        dl->AddText(at, IM_COL32_WHITE, banner);
    }
    DrawCameraTiles(glm::vec2(cameraOrigin.x, cameraOrigin.y) - cameraPan);
    ImGui::GetWindowDrawList()->AddText(ImVec2(cameraOrigin.x + 4, cameraOrigin.y + 4), IM_COL32_WHITE, "OKUL CAMERAS");
    ImGui::EndChild();
}

void OKULControllerV2::DrawProjectorStrip(const glm::vec2& origin)
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    VXOkulSystem* system = ParentSystem.current;
    const float line = ImGui::GetTextLineHeightWithSpacing();
    glm::vec2 at = origin;
    if (system)
        for (ViewportActor* projector : system->Projectors.Items())
        {
            if (!projector) continue;
            const glm::vec2 tile = TileSize(*projector, projectorZoom);
            const ImVec2 min(at.x, at.y), max(at.x + tile.x, at.y + tile.y);
            if (ImTextureID texture = TextureOf(projector->GetContentTexture()))
                dl->AddImage(texture, min, max, ImVec2(0, 1), ImVec2(1, 0));
            else
                dl->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg));
            dl->AddText(ImVec2(min.x, min.y - line), ImGui::GetColorU32(ImGuiCol_Text), projector->Name.Text());
            float error = -1.0f;
            int count = 0;
            if (projector->GetReprojectionError(error, count) && error >= 0.0f)
            {
                char text[64];
                std::snprintf(text, sizeof text, "Reprojection error: %.3f px", error);
                dl->AddText(ImVec2(min.x, max.y + 2.0f),
                            error <= 1.0f ? ImGui::GetColorU32(ImGuiCol_Text) : IM_COL32(230, 80, 60, 255), text);
            }
            const glm::vec3 c = projector->Color.current;
            dl->AddRect(min, max, ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, 1.0f)), 0.0f, 0,
                        projector->Selected ? 2.0f : 1.0f);
            at.x += tile.x + tileGap * line * projectorZoom / 24.0f;
        }
    dl->AddText(ImVec2(ImGui::GetWindowPos().x + 4, ImGui::GetWindowPos().y + 4), IM_COL32_WHITE, "PROJECTORS");
}

void OKULControllerV2::DrawCameraTiles(const glm::vec2& origin)
{
    VXOkulSystem* system = ParentSystem.current;
    if (!system) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float line = ImGui::GetTextLineHeightWithSpacing();
    const float marker = 8.0f * UiScale;
    const ImU32 highlight = IM_COL32(255, 200, 40, 255);
    glm::vec2 at = origin;
    for (ViewportActor* camera : std::vector<ViewportActor*>(system->Cameras.Items()))
    {
        if (!camera) continue;
        ImGui::PushID(camera);
        const glm::vec2 tile = TileSize(*camera, cameraZoom);
        const ImVec2 min(at.x, at.y), max(at.x + tile.x, at.y + tile.y);
        if (ImTextureID texture = TextureOf(camera->GetContentTexture()))
            dl->AddImage(texture, min, max, ImVec2(0, 1), ImVec2(1, 0));
        else
            dl->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg));
        dl->AddText(ImVec2(min.x, min.y - line), ImGui::GetColorU32(ImGuiCol_Text), camera->Name.Text());
        const glm::vec3 c = camera->Color.current;
        dl->AddRect(min, max, ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, 1.0f)));

        // A click on the tile while a world point takes references places one there.
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const bool inside = mouse.x >= min.x && mouse.y >= min.y && mouse.x < max.x && mouse.y < max.y;
        if (ActiveWorldPoint && inside && ImGui::IsWindowHovered())
        {
            dl->AddLine(ImVec2(mouse.x - marker * 0.5f, mouse.y), ImVec2(mouse.x + marker * 0.5f, mouse.y), kGrey);
            dl->AddLine(ImVec2(mouse.x, mouse.y - marker * 0.5f), ImVec2(mouse.x, mouse.y + marker * 0.5f), kGrey);
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
                AddStreamReference(*ActiveWorldPoint, *camera,
                                   glm::vec2((mouse.x - min.x) / tile.x, (mouse.y - min.y) / tile.y));
        }

        // The references in this camera: markers that can be dragged while none is being added.
        for (OKUL2WorldPoint* point : system->WorldPoints.Items())
        {
            if (!point) continue;
            for (OKUL2ScreenPoint* screen : point->ScreenPoints.Items())
            {
                if (!screen || screen->Owner.current != static_cast<VXObject*>(camera)) continue;
                const ImVec2 p(min.x + screen->ScreenPos.current.x * tile.x, min.y + screen->ScreenPos.current.y * tile.y);
                if (!ActiveWorldPoint)
                {
                    ImGui::SetCursorScreenPos(ImVec2(p.x - marker * 0.5f, p.y - marker * 0.5f));
                    ImGui::PushID(screen);
                    ImGui::InvisibleButton("m_pth", ImVec2(marker, marker));
                    screen->Highlighted = ImGui::IsItemHovered() || ImGui::IsItemActive();
                    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f))
                    {
                        const ImVec2 d = ImGui::GetIO().MouseDelta;
                        screen->ScreenPos.current += glm::vec2(d.x / tile.x, d.y / tile.y);
                    }
                    if (ImGui::IsItemDeactivated() && screen->ScreenPos.current != screen->ScreenPos.committed)
                    {
                        screen->ScreenPos.Commit(PropFlag_Edit);
                        RecalibrateRequest = true;
                    }
                    ImGui::PopID();
                }
                const ImU32 colour = screen->Highlighted ? highlight : kGrey;
                dl->AddLine(ImVec2(p.x - marker * 0.5f, p.y), ImVec2(p.x + marker * 0.5f, p.y), colour);
                dl->AddLine(ImVec2(p.x, p.y - marker * 0.5f), ImVec2(p.x, p.y + marker * 0.5f), colour);
                if (screen->Highlighted) dl->AddCircle(p, marker, highlight);
            }
        }
        ImGui::PopID();
        at.x += tile.x + tileGap * line * cameraZoom / 24.0f;
    }
}

void OKULControllerV2::DrawSettingsPanel()
{
    ObjectCombo("Okul system", ParentSystem, ViewportActorType_OkulSystem);
    VXOkulSystem* system = ParentSystem.current;
    const bool idle = AllFlowsIdle();
    if (system)
    {
        if (ImGui::CollapsingHeader("Cameras", ImGuiTreeNodeFlags_DefaultOpen)) system->DrawCameraSection();
        if (ImGui::CollapsingHeader("Projectors", ImGuiTreeNodeFlags_DefaultOpen))
        {
            system->DrawProjectorSection();
            SeparatorWithText("Images");
            ImGui::BeginDisabled(!idle);
            if (ObjectCombo("Projector##blob_preview", BlobProjector, ViewportActorType_Projector) && BlobProjector.current)
                StartPreviews(false);
            static const char* const kImages[] = {"All blobs", "Black", "White", "Blob detection"};
            if (ImGui::BeginCombo("Image##blob_preview", kImages[std::clamp(PreviewIndex, 0, 3)]))
            {
                for (int i = 0; i < 4; ++i)
                    if (ImGui::Selectable(kImages[i], i == PreviewIndex))
                    {
                        PreviewIndex = i;
                        if (BlobProjector.current) StartPreviews(false);
                    }
                ImGui::EndCombo();
            }
            if (PreviewIndex == 3 && ImGui::Button("Check", ImVec2(-1.0f, ImGui::GetFrameHeight()))) StartPreviews(true);
            if (ImGui::Button("Grab all images", ImVec2(-1.0f, 2.0f * ImGui::GetFrameHeight()))) StartCapture();
            ImGui::EndDisabled();
            if (IconTextButton("Show in Explorer", ImVec2(0.0f, ImGui::GetFrameHeight()), IconAtlasTexture, 67))
                if (fs::path folder; GetProjectSubfolder(folder, "Okul", true)) ShellOpenPath(folder);
        }
        system->DrawActiveMarkersSection();
        if (ImGui::CollapsingHeader("Calibrate", ImGuiTreeNodeFlags_DefaultOpen))
        {
            ImGui::TextUnformatted("Cameras:");
            CheckboxProperty("Lock principal point/ lens shift##cam", system->UseFixPrincipalPointCamera);
            CheckboxProperty("Export point cloud", UseExportPointCloud);
            ImGui::Separator();
            system->DrawProjectorCalibrationOptions();
        }
        if (ImGui::CollapsingHeader("Align", ImGuiTreeNodeFlags_DefaultOpen))
        {
            const bool withButtons = true;
            system->DrawWorldPointEditor(&withButtons);
            if (ImGui::Button("Add ZovAdaru point##follower", ImVec2(-1.0f, 0.0f))) AddWorldPoint(*system);
            DelayedTooltipLines(nullptr,
                                {"Add a ZovAdaru point. Refer to online documention for more information about ZovAdaru."},
                                false, ImGui::GetColorU32(ImGuiCol_Text));
        }
        ImGui::Separator();
        ImGui::BeginDisabled(!idle);
        if (ImGui::BeginTable("calib_and_clear", 2, ImGuiTableFlags_SizingStretchSame))
        {
            ImGui::TableNextColumn();
            const bool baked = system->Cache.baked;
            ImGui::BeginDisabled(!baked);
            if (ImGui::Button("Clear cache##main", ImVec2(-1.0f, 2.0f * ImGui::GetFrameHeight()))) system->Cache.Clear();
            ImGui::EndDisabled();
            ImGui::TableNextColumn();
            if (ImGui::Button("Align Okul system##main", ImVec2(-1.0f, 2.0f * ImGui::GetFrameHeight())))
            {
                if (baked) StartCalibration();
                else
                {
                    Log(LogLevel_Info, "Unit geometry has not been baked yet. Building unit geometry.");
                    StartReconstruction();
                }
            }
            ImGui::EndTable();
        }
        ImGui::EndDisabled();
    }
    if (ImGui::CollapsingHeader("Logger", ImGuiTreeNodeFlags_DefaultOpen))
    {
        ImGui::BeginChild("okul_v2_logger", ImVec2(-1.0f, 32.0f * ImGui::GetFontSize()), false,
                          ImGuiWindowFlags_NoScrollbar);
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_log.Draw(true);
        ImGui::EndChild();
    }
}

void OKULControllerV2::DrawCaptureProgress()
{
    const int state = CaptureState();
    const bool running = state == OkulFlow_WarmUp || state == OkulFlow_Running;
    const char* popup = "Okul 2.0 capture";
    if (running && !ImGui::IsPopupOpen(popup)) ImGui::OpenPopup(popup);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(popup, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove))
        return;
    const int step = stepIndex.load(), steps = stepCount.load(), item = itemIndex.load(), items = itemCount.load();
    ImGui::TextUnformatted(step >= 0 && step < static_cast<int>(stepNames.size()) ? stepNames[size_t(step)].c_str() : "");
    ImGui::ProgressBar(steps > 0 ? float(step) / float(steps) : 0.0f, ImVec2(-1.0f, 0.0f));
    ImGui::ProgressBar(items > 0 ? float(item) / float(items) : 0.0f, ImVec2(-1.0f, 0.0f));
    ImGui::Separator();
    if (ImGui::Button("Abort", ImVec2(-1.0f, ImGui::GetFrameHeight()))) abort = true;
    if (closeProgress || !running)
    {
        closeProgress = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void VXOkulSystem::OpenEditor()
{
    OKULControllerV2* controller = GetOkulControllerV2();
    if (!controller) return;
    if (controller->ParentSystem.current != this)
    {
        controller->ParentSystem.Set(this);
        LogMessage("Okul", LogLevel_Success, "Setting OkulSystem");
    }
    controller->open = true;
}
