// The Autoblend window: every projector's output beside its mask on a zoomable canvas, and the
// settings panel with the blend surfaces, the settings and the "Blend" button.
#include "calibration/autoblend/BlendController.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/GlFbo.h"
#include "core/util/LogMessage.h"
#include "core/util/FileDialogService.h"
#include "core/util/NodeTexture.h"
#include "core/util/Paths.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VVideoScreen.h"
#include "ui/KeyboardState.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr const char* kBlendFrameMenu = "projector_src_blend_context_menu";
constexpr const char* kBlendMaskMenu = "projector_blend_context_menu";
constexpr const char* kBlendBackgroundMenu = "blend_window_context_menu";
constexpr float kThumbnailWidth = 1280.0f;

// The surface switch of the three kinds the blend draws on.
VXProperty<bool>* AutoblendSwitch(ViewportActor& object)
{
    if (auto* p = dynamic_cast<VPrimitive*>(&object)) return &p->Autoblend;
    if (auto* m = dynamic_cast<VBatch*>(&object)) return &m->Autoblend;
    if (auto* s = dynamic_cast<VVideoScreen*>(&object)) return &s->Autoblend;
    return nullptr;
}

std::vector<VProjector*> BlendWindowProjectors()
{
    std::vector<ViewportActor*> objects;
    CollectActorsOfTypes(objects, {ViewportActorType_Projector});
    std::vector<VProjector*> projectors;
    for (ViewportActor* o : objects)
        if (auto* p = dynamic_cast<VProjector*>(o)) projectors.push_back(p);
    return projectors;
}

VProjector* FindBlendProjector(uint32_t id)
{
    for (VProjector* p : BlendWindowProjectors())
        if (p->VXId() == id) return p;
    return nullptr;
}

void BlendHelpTooltip(const char* text)
{
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, text, false);
}

NodeTextureRef BlendPicture(VProjector& projector, bool mask)
{
    if (!mask) return projector.GetContentTexture();
    return projector.blendMask ? NodeTexture::OfFramebuffer(projector.blendMask) : nullptr;
}

// Where the save dialog opens: the project's Exports folder, else (an unsaved project) the
// home folder, else the working folder.
std::filesystem::path BlendExportFolder()
{
    std::filesystem::path folder;
    if (GetProjectSubfolder(folder, "Exports", true)) return folder;
    std::error_code ec;
    if (const char* home = std::getenv("HOME"); home && std::filesystem::is_directory(home, ec)) return home;
    return std::filesystem::current_path(ec);
}

// A thumbnail with its frame: the texture upright, or a dark box without one.
bool BlendThumbnail(ImDrawList* dl, const NodeTextureRef& texture, ImVec2 min, ImVec2 max, bool selected)
{
    if (texture && texture->GetId())
        dl->AddImage((ImTextureID)(uintptr_t)texture->GetId(), min, max, ImVec2(0, 1), ImVec2(1, 0));
    else
        dl->AddRectFilled(min, max, IM_COL32(24, 24, 24, 255));
    dl->AddRect(min, max, selected ? IM_COL32(255, 200, 40, 255) : IM_COL32(90, 90, 90, 255), 0.0f, 0, selected ? 2.0f : 1.0f);
    return ImGui::IsMouseHoveringRect(min, max);
}
}  // namespace

void BlendController::UpdateDpiMetrics()
{
    view->pan = glm::vec2(-512.0f, -128.0f);
    view->secondPan = view->pan;
    view->zoomLevel = 3.0f;
    view->secondZoomLevel = 3.0f;
}

void BlendController::DrawWindow() { Draw(1u); }

bool BlendController::AskExport(uint32_t projectorId, bool mask)
{
    VProjector* p = FindBlendProjector(projectorId);
    const char* what = mask ? "mask" : "frame";
    if (!p || !BlendPicture(*p, mask))
    {
        LogMessage("Autoblend", LogLevel_Warning, "Couldn't export the %s: there is none", what);
        return false;
    }
    if (!mExportRequester)
    {
        mExportRequester = std::make_shared<FileDialogRequester>();
        mExportRequester->Connect([this](const FileDialogPaths& paths) {
            if (!paths.empty() && !paths.front().empty()) ExportPicture(mExportProjector, mExportMask, paths.front());
        });
    }
    if (!ShowFileDialogAsync(FileDialog_SaveFile, mExportRequester, {"png"}, BlendExportFolder() / "Autoblend.png"))
        return false;
    mExportProjector = projectorId;
    mExportMask = mask;
    return true;
}

bool BlendController::ExportPicture(uint32_t projectorId, bool mask, std::filesystem::path path)
{
    const char* what = mask ? "mask" : "frame";
    VProjector* p = FindBlendProjector(projectorId);
    const NodeTextureRef texture = p ? BlendPicture(*p, mask) : nullptr;
    if (!texture)
    {
        LogMessage("Autoblend", LogLevel_Warning, "Couldn't export the %s: there is none", what);
        return false;
    }
    // The dialog may hand back a bare name: the picture is written as an image all the same.
    if (!path.has_extension()) path += ".png";
    if (!WriteTextureAsPng(path, texture->View()))
    {
        LogMessage("Autoblend", LogLevel_Error, "Couldn't export the %s to \"%s\"", what, path.string().c_str());
        return false;
    }
    LogMessage("Autoblend", LogLevel_Info, "Exported the %s to \"%s\"", what, path.string().c_str());
    return true;
}

void BlendController::OnKey(int& keyCode)
{
    // Escape closes an open menu; nothing else to do here.
    (void)keyCode;
}

void BlendController::DrawContent(const glm::vec2& origin, const glm::vec2& size, ImDrawList* dl)
{
    (void)size;
    const float scale = ContentScale();
    const glm::vec2 base = origin - view->pan;
    auto screen = [&](float x, float y) { return ImVec2(base.x + x * scale, base.y + y * scale); };
    const std::vector<VProjector*> projectors = BlendWindowProjectors();
    const bool hovered = ImGui::IsWindowHovered();

    // Every thumbnail is kThumbnailWidth canvas units wide, with its output's shape; the masks'
    // column follows the projectors' a tenth of that (and the padding) to the right.
    const float gap = kThumbnailWidth * 0.1f + static_cast<float>(padding) / std::max(scale, 1e-3f);
    const float maskX = kThumbnailWidth + gap;
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    if (drawLabels)
    {
        const float up = ImGui::GetTextLineHeightWithSpacing();
        const ImVec2 a = screen(0.0f, 0.0f), b = screen(maskX, 0.0f);
        dl->AddText(ImVec2(a.x, a.y - 2.0f * up), text, "Projectors");
        dl->AddText(ImVec2(b.x, b.y - 2.0f * up), text, "Blend masks");
    }

    int clickedMenu = 0;
    float y = 0.0f;
    for (VProjector* p : projectors)
    {
        glm::ivec2 out = p->OutputSize();
        if (out.x <= 0 || out.y <= 0) out = glm::ivec2(1920, 1080);
        const float w = kThumbnailWidth, h = kThumbnailWidth * static_cast<float>(out.y) / static_cast<float>(out.x);
        const bool selected = p->Selected;
        const ImVec2 frameMin = screen(0.0f, y), frameMax = screen(w, y + h);
        const ImVec2 maskMin = screen(maskX, y), maskMax = screen(maskX + w, y + h);
        const NodeTextureRef frame = p->GetContentTexture();
        const NodeTextureRef mask = p->blendMask ? NodeTexture::OfFramebuffer(p->blendMask) : nullptr;
        const bool onFrame = BlendThumbnail(dl, frame, frameMin, frameMax, selected) && hovered;
        const bool onMask = BlendThumbnail(dl, mask, maskMin, maskMax, selected) && hovered;
        if (drawConnections)
            dl->AddLine(ImVec2(frameMax.x, (frameMin.y + frameMax.y) * 0.5f), ImVec2(maskMin.x, (maskMin.y + maskMax.y) * 0.5f),
                        IM_COL32(140, 140, 140, 255), 1.5f);
        if (drawLabels)
        {
            dl->AddText(ImVec2(frameMin.x, frameMax.y + 2.0f), text, p->Name.Text());
            if (!mask) dl->AddText(ImVec2(maskMin.x + 4.0f, maskMin.y + 4.0f), text, "No blend mask");
        }
        if (onFrame || onMask)
        {
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
            {
                ObjectsWindow& objects = GetObjectsWindow();
                objects.ClearSelection();
                objects.SelectActor(p, false, true);
            }
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Right))
            {
                mMenuProjector = p->VXId();
                clickedMenu = onMask ? 2 : 1;
            }
        }
        y += h + gap + 2.0f * ImGui::GetTextLineHeightWithSpacing() / std::max(scale, 1e-3f);
    }
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && clickedMenu == 0) clickedMenu = 3;
    if (clickedMenu == 1) ImGui::OpenPopup(kBlendFrameMenu);
    if (clickedMenu == 2) ImGui::OpenPopup(kBlendMaskMenu);
    if (clickedMenu == 3) ImGui::OpenPopup(kBlendBackgroundMenu);
    if (hovered && !ImGui::IsAnyItemActive() && ImGui::IsKeyPressed(UiKey_Enter, false)) UpdateDpiMetrics();
    DrawContextMenus();
}

void BlendController::DrawContextMenus()
{
    if (ImGui::BeginPopup(kBlendFrameMenu))
    {
        if (ImGui::MenuItem("Export frame")) AskExport(mMenuProjector, false);
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup(kBlendMaskMenu))
    {
        VProjector* p = FindBlendProjector(mMenuProjector);
        if (ImGui::MenuItem("Export mask")) AskExport(mMenuProjector, true);
        if (ImGui::MenuItem("Reset mask", nullptr, false, !Dynamic.current) && p) p->blendMask.reset();
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup(kBlendBackgroundMenu))
    {
        if (ImGui::MenuItem(DepthCalc.current ? "Blend and gen. depth" : "Blend", nullptr, false, !Dynamic.current))
            RequestBlendEverywhere();
        if (ImGui::MenuItem("Release all masks"))
            for (VProjector* p : BlendWindowProjectors()) p->blendMask.reset();
        if (ImGui::MenuItem("Return home", "Enter")) UpdateDpiMetrics();
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

void BlendController::DrawObjectList()
{
    std::vector<ViewportActor*> objects;
    CollectActorsOfTypes(objects, {ViewportActorType_Model3D, ViewportActorType_Primitive, ViewportActorType_VideoScreen});
    if (objects.empty())
    {
        ImGui::TextUnformatted("No objects or 3D models in the project.");
        return;
    }
    const bool locked = Dynamic.current || blendRequested;
    for (ViewportActor* object : objects)
    {
        VXProperty<bool>* on = AutoblendSwitch(*object);
        if (!on) continue;
        ImGui::PushID(static_cast<int>(object->VXId()));
        // Each switch is an edit of its object, undone on its own.
        CheckboxProperty(object->Name.Text(), *on, !locked);
        ImGui::PopID();
    }
}

void BlendController::DrawSettingsPanel()
{
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x * 0.45f);
    if (ImGui::CollapsingHeader("Objects", ImGuiTreeNodeFlags_DefaultOpen)) DrawObjectList();
    if (ImGui::CollapsingHeader("Settings", ImGuiTreeNodeFlags_DefaultOpen))
    {
        CheckboxProperty("Blend on open", BlendOnOpen);
        if (ImGui::IsItemHovered()) DelayedTooltipById(nullptr, 28);
        CheckboxProperty("Blend every frame##autoblend", Dynamic);
        if (ImGui::IsItemHovered()) DelayedTooltipById(nullptr, 29);
        CheckboxProperty("Blend with distance", BlendWithDistance);
        BlendHelpTooltip("Take distance into consideration when calculating overlapping areas.");
        if (CheckboxProperty("Enable Angle cutoff", EnableCutoff)) blendRequested = true;
        if (EnableCutoff.current)
        {
            const float lo = 0.0f, hi = 90.0f;
            if (DragFloatProperty("Angle cutoff [deg]", AngleCutoff, 1.0f, &lo, &hi, "%.3f")) blendRequested = true;
            BlendHelpTooltip("Camera eye to face normal angle threshold. Everything larger will be filtered out.");
            if (CheckboxProperty("Linear", CutoffLinear)) blendRequested = true;
            BlendHelpTooltip("Enables linear cutoff transition. Hard cutoff otherwise.");
        }
        CheckboxProperty("Mute all AutoBlend nodes", MuteNodes);
        {
            const float lo = 0.0f, hi = 100.0f;
            DragFloatProperty("Softedge area", Ramp, 0.2f, &lo, &hi, "%.3f %%");
        }
        {
            const float lo = -1.0f, hi = 1.0f;
            DragFloatProperty("Depth bias", DepthBias, 0.0001f, &lo, &hi, "%.5f");
            BlendHelpTooltip("Used to ensure that shadows in a scene are displayed properly");
        }
        const char* const algorithms[] = {"Simple", "PCF3x3", "Random"};
        int algorithm = std::clamp(ShadowAlg.current, 0, 2);
        if (ImGui::Combo("Shadow map", &algorithm, algorithms, 3)) ShadowAlg.Set(algorithm);
        CheckboxProperty("Generate depth images", DepthCalc);
        BlendHelpTooltip("Generates depth image for projectors based on their near and far clip");
    }
    if (ImGui::CollapsingHeader("Gamma correction", ImGuiTreeNodeFlags_DefaultOpen))
    {
        CheckboxProperty("Gamma correction##gc", ApplyGamma);
        if (ApplyGamma.current)
        {
            const float lo = 1.0f, hi = 100.0f;
            if (DragFloatProperty("Gamma##gc", Gamma, 0.01f, &lo, &hi, "%.3f")) blendRequested = true;
        }
    }
    ImGui::Separator();
    if (Dynamic.current) ImGui::BeginDisabled();
    const float width = ImGui::GetContentRegionAvail().x;
    if (ImGui::Button(DepthCalc.current ? "Blend and gen. depth" : "Blend", ImVec2(width, 0.0f))) RequestBlendEverywhere();
    if (Dynamic.current) ImGui::EndDisabled();
    if (ImGui::CollapsingHeader("UI"))
    {
        ImGui::Checkbox("Show labels##blend", &drawLabels);
        ImGui::Checkbox("Show connections##blend", &drawConnections);
        const uint32_t lo = 0, hi = 0x1FFFFFFF;
        ImGui::DragScalar("Padding##blend", ImGuiDataType_U32, &padding, 1.0f, &lo, &hi);
    }
    ImGui::PopItemWidth();
}
