// The two questions of the asset import, drawn while their import state is 5: whether a
// numbered image becomes an image sequence (and at which rate), and the unit, place position and
// rotation of a 3D model. Each button only sets the state and the batch's options; the
// assets controller's step carries the answer out in a later frame.
#include "assets/library/ImportDialogs.h"

#include "assets/library/AssetImport.h"
#include "assets/library/AssetManager.h"
#include "assets/playback/PlayerMessageBoxes.h"
#include "core/object/VXItemCollection.h"
#include "core/object/vocabulary/TimelineLabelTables.h"
#include "core/util/TextConversion.h"
#include "ui/KeyboardState.h"
#include "ui/NumericFields.h"

#include <glm/gtc/quaternion.hpp>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr ImGuiWindowFlags kDialogFlags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove;

void CentreOnAppearing()
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

// Three buttons share a row.
ImVec2 ButtonSize()
{
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    return ImVec2((ImGui::GetContentRegionAvail().x - 2.0f * spacing) * 0.33f, 0.0f);
}

std::string FileNameOf(const std::filesystem::path& path) { return PathToUtf8(path.filename()); }

int ShownFrameRate(const ImportBatchSettings& batch)
{
    const int last = static_cast<int>(FrameRateList.size()) - 1;
    if (batch.customFrameRate) return last;
    for (int i = 0; i < last; ++i)
        if (FrameRateList[i]->numerator == batch.sequenceNumerator &&
            FrameRateList[i]->denominator == batch.sequenceDenominator)
            return i;
    return last;
}

// Enter and Escape answer a question only when they are meant for it: in a field being typed
// into they confirm or leave the field, and in an open list of the question (the rates) they
// choose or close the list. Taken before the question's items are drawn, from the last frame.
bool KeysAnswerTheQuestion() { return !ImGui::IsAnyItemActive() && ImGui::IsWindowFocused(); }

// Inside an open list of a question: Escape closes the list, as a click beside it does.
void CloseListOnEscape()
{
    if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
}

void RateInput(const char* label, int32_t& value)
{
    int edited = value;
    if (ImGui::InputInt(label, &edited, 1, 100)) value = std::max(edited, 1);
}
}

std::string ImageSequenceDurationText(int frames, int numerator, int denominator)
{
    const double fps = denominator != 0 ? static_cast<double>(numerator) / denominator : 0.0;
    // The frames count in whole frames of the rounded rate; a rate below half a frame a second
    // still counts one frame a second, so that a slow sequence never reads as lasting nothing.
    int64_t t = 1;
    int64_t total = 0;
    if (fps > 0.0 && std::isfinite(fps))
    {
        t = std::max<int64_t>(1, std::llround(fps));
        // Held below the range of the count, however many frames and however slow the rate.
        const double counted = std::min(static_cast<double>(t) * std::fabs(frames / fps), 9.0e18);
        total = std::llround(counted);
    }
    char text[96];
    std::snprintf(text, sizeof text, "Duration: %02lld:%02lld:%02lld:%02lld",
                  static_cast<long long>(total / (t * 3600)), static_cast<long long>((total % (t * 3600)) / (t * 60)),
                  static_cast<long long>((total % (t * 60)) / t), static_cast<long long>(total % t));
    return text;
}

bool AssetManager::DrawImportDialogs()
{
    // The video player's message boxes come first; the questions wait behind them.
    if (DrawPlayerMessageBoxes()) return true;
    if (mImport->modelDialogState == ImportDialog_Shown) DrawModelImportDialog();
    else if (mImport->sequenceDialogState == ImportDialog_Shown) DrawImageSequenceDialog();
    else return false;
    return true;
}

void AssetManager::DrawImageSequenceDialog()
{
    static const char* const kId = "Import as an image sequence?##image.Import";
    AssetImportState& state = *mImport;
    ImportBatchSettings& batch = state.batch;
    if (FrameRateList.empty()) BuildFrameRateList();
    ImGui::OpenPopup(kId);
    CentreOnAppearing();
    if (!ImGui::BeginPopupModal(kId, nullptr, kDialogFlags)) return;
    const bool answerKeys = KeysAnswerTheQuestion();

    ImGui::Text("\"%s\" seems to be an image sequence.", FileNameOf(state.request.path).c_str());
    if (const VXAssetCollection* collection = state.request.Collection())
        ImGui::Text("Collection: %s", collection->NameText());
    const int frames = static_cast<int>(state.probe.info[0]);
    ImGui::Text("Frames: %d", frames);

    const int shown = ShownFrameRate(batch);
    if (ImGui::BeginCombo("FPS##img.seq", FrameRateList[shown]->label.c_str()))
    {
        for (int i = 0; i < static_cast<int>(FrameRateList.size()); ++i)
        {
            const FrameRateInfo& rate = *FrameRateList[i];
            ImGui::PushID(i);
            if (ImGui::Selectable(rate.label.c_str(), i == shown))
            {
                batch.customFrameRate = rate.label == FrameRateCustomLabel;
                batch.sequenceNumerator = rate.numerator;
                batch.sequenceDenominator = rate.denominator;
            }
            ImGui::PopID();
        }
        CloseListOnEscape();
        ImGui::EndCombo();
    }
    if (batch.customFrameRate)
    {
        RateInput("Numerator##isfps", batch.sequenceNumerator);
        RateInput("Denumerator##isfps", batch.sequenceDenominator);
    }
    ImGui::TextUnformatted(
        ImageSequenceDurationText(frames, batch.sequenceNumerator, batch.sequenceDenominator).c_str());
    if (batch.offerApplyToAllSequences)
    {
        ImGui::Separator();
        char label[96];
        std::snprintf(label, sizeof label, "Apply to all (%d) suitable image files##imseqImport", batch.sequenceCount);
        ImGui::Checkbox(label, &batch.applyToAllSequences);
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Would you like to mark it as an image sequence?");
    const ImVec2 size = ButtonSize();
    const bool yes = ImGui::Button("Yes", size) || (answerKeys && ImGui::IsKeyPressed(UiKey_Enter, false));
    ImGui::SameLine();
    const bool no = ImGui::Button("No", size);
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", size) || (answerKeys && ImGui::IsKeyPressed(UiKey_Escape, false));
    if (yes)
    {
        --batch.sequenceCount;
        state.sequenceDialogState = ImportDialog_FirstAnswer;
        batch.rememberedSequenceAnswer = ImportDialog_FirstAnswer;
        // The other frames of the sequence would only be further versions of it.
        PruneQueuedSequenceFrames(state);
        ImGui::CloseCurrentPopup();
    }
    else if (no)
    {
        // Every further image of the batch becomes a plain image too.
        state.sequenceDialogState = ImportDialog_SecondAnswer;
        batch.applyToAllSequences = true;
        batch.rememberedSequenceAnswer = ImportDialog_SecondAnswer;
        ImGui::CloseCurrentPopup();
    }
    else if (cancel)
    {
        state.sequenceDialogState = ImportDialog_Cancel;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void AssetManager::DrawModelImportDialog()
{
    static const char* const kId = "3D model import options##batch.Import";
    AssetImportState& state = *mImport;
    ImportBatchSettings& batch = state.batch;
    ImGui::OpenPopup(kId);
    CentreOnAppearing();
    if (!ImGui::BeginPopupModal(kId, nullptr, kDialogFlags)) return;
    const bool answerKeys = KeysAnswerTheQuestion();

    ImGui::Text("File: %s", FileNameOf(state.request.path).c_str());
    if (const VXAssetCollection* collection = state.request.Collection())
        ImGui::Text("Collection: %s", collection->NameText());
    const float* size = state.probe.info;
    if (size[0] > 0.0f || size[1] > 0.0f || size[2] > 0.0f)
    {
        ImGui::TextUnformatted("Import size: ");
        ImGui::SameLine();
        ImGui::Text("%.3f x %.3f x %.3f units", size[0], size[1], size[2]);
    }
    int& unit = state.modelImportUnit;
    unit = std::clamp(unit, 0, kModelImportUnitCount - 1);
    if (ImGui::BeginCombo("Import unit", kModelImportUnits[unit].label))
    {
        for (int i = 0; i < kModelImportUnitCount; ++i)
            if (ImGui::Selectable(kModelImportUnits[i].label, i == unit)) unit = i;
        CloseListOnEscape();
        ImGui::EndCombo();
    }
    // The program's number fields: a typed expression is evaluated, and a value no float holds
    // (an infinity once read) leaves the number as it was, where it would put the placed model
    // at infinity or turn it by NaN.
    DragScalarClampedN("Place position [m]", ImGuiDataType_Float, batch.dropPoint.data(), 3, 1.0f, nullptr, nullptr,
                       "%.3f");
    DragScalarClampedN("Place rotation [deg]", ImGuiDataType_Float, state.modelPlaceRotation.data(), 3, 1.0f, nullptr,
                       nullptr, "%.3f");

    const ImVec2 buttonSize = ButtonSize();
    const bool place = ImGui::Button("Import & place", buttonSize);
    ImGui::SameLine();
    const bool importOnly = ImGui::Button("Import", buttonSize);
    ImGui::SameLine();
    const bool cancel =
        ImGui::Button("Cancel", buttonSize) || (answerKeys && ImGui::IsKeyPressed(UiKey_Escape, false));
    if (place || importOnly)
    {
        batch.modelScale = kModelImportUnits[unit].metresPerUnit;
        if (batch.modelCount > 0) --batch.modelCount;
        if (batch.modelCount < 2) batch.offerApplyToAllModels = false;
        const int32_t answer = place ? ImportDialog_FirstAnswer : ImportDialog_SecondAnswer;
        state.modelDialogState = answer;
        batch.rememberedModelAnswer = answer;
        const glm::quat rotation(glm::radians(
            glm::vec3(state.modelPlaceRotation[0], state.modelPlaceRotation[1], state.modelPlaceRotation[2])));
        batch.modelOrientation = {rotation.x, rotation.y, rotation.z, rotation.w};
        ImGui::CloseCurrentPopup();
    }
    else if (cancel)
    {
        state.modelDialogState = ImportDialog_Cancel;
        ImGui::CloseCurrentPopup();
    }
    if (batch.offerApplyToAllModels)
    {
        char label[96];
        std::snprintf(label, sizeof label, "Apply to all (%zd) 3D models##batchImport",
                      static_cast<ssize_t>(batch.modelCount));
        ImGui::Checkbox(label, &batch.applyToAllModels);
    }
    ImGui::EndPopup();
}
