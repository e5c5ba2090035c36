#include "devices/video/LatencyMeasurement.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "devices/DeviceController.h"
#include "devices/VDeviceNode.h"
#include "contentoverride/ContentOverride.h"
#include "stage/StageQueries.h"
#include "stage/objects/VVideoScreen.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <algorithm>

LatencyMeasurement& GetLatencyMeasurement()
{
    static LatencyMeasurement record;
    return record;
}

void LatencyMeasurement::SetScreenMode(int32_t mode)
{
    // The tool's own switches leave no undo record.
    if (!screen || !screen->OverrideFrame) return;
    screen->Override.SetSilently(mode);
    screen->OverrideFrame->ReleaseSourceFrame();
}

void LatencyMeasurement::Update()
{
    if (warmUpActive)
    {
        if (warmUpCount++ < kLatencyWarmUpFrames) return;
        warmUpActive = false;
        warmUpCount = 0;
    }
    frame = receiver ? receiver->GetTexture() : nullptr;
    if (!frame)
    {
        Cancel();
        return;
    }
    const int w = frame->GetWidth(), h = frame->GetHeight();
    if (w * h == 0)
    {
        pixels.clear();
        width = height = byteCount = 0;
        Cancel();
        return;
    }
    if (w * h * 3 != byteCount)
    {
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
        byteCount = w * h * 3;
    }
    // A pick kept from a frame of another size is started again at the centre.
    if (w != width || h != height) pickX = pickY = -1;
    width = w;
    height = h;
    if (pickX < 0)
    {
        pickX = w / 2;
        pickY = h / 2;
    }
    pickX = std::clamp(pickX, 0, w - 1);
    pickY = std::clamp(pickY, 0, h - 1);

    GLint readWas = 0, packWas = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readWas);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packWas);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame->GetId(), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packWas);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readWas));
    glDeleteFramebuffers(1, &framebuffer);

    const uint8_t* p = &pixels[(static_cast<size_t>(h - pickY - 1) * static_cast<size_t>(w) + static_cast<size_t>(pickX)) * 3];
    intensity = (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
    const float grey = static_cast<float>(intensity) / 255.0f;
    pixelColour[0] = pixelColour[1] = pixelColour[2] = grey;
    pixelColour[3] = 1.0f;

    if (!screen || state == State_Idle) return;
    if (state == State_WaitingForFirstSample)
    {
        baseline = intensity;
        state = State_Measuring;
        latency = -1;
        SetScreenMode(kOverrideModeWhite);
        return;
    }
    ++latency;
    current = intensity;
    difference = current - baseline;
    if (difference <= threshold) return;
    state = State_Idle;
    SetScreenMode(savedMode);
}

void LatencyMeasurement::StartMeasuring()
{
    if (!screen)
    {
        state = State_Idle;
        return;
    }
    latency = -1;
    warmUpCount = 0;
    warmUpActive = true;
    state = State_WaitingForFirstSample;
    savedMode = kNoOverrideMode;
    if (screen->OverrideFrame)
    {
        savedMode = screen->Override.Value();
        if (savedMode != kOverrideModeBlack) SetScreenMode(kOverrideModeBlack);
    }
}

void LatencyMeasurement::Cancel()
{
    const bool running = state != State_Idle || warmUpActive;
    // The black or white was the tool's own, stored without an undo record: a measurement that
    // ends with no result gives the screen its mode back, as one that saw the pixel does, or
    // the project would keep (and save) a mode no undo leads back from.
    if (running && savedMode != kNoOverrideMode) SetScreenMode(savedMode);
    if (running) latency = -1;
    state = State_Idle;
    warmUpActive = false;
    warmUpCount = 0;
}

void LatencyMeasurement::ChooseScreen(VVideoScreen* chosen)
{
    if (chosen != screen) Cancel();
    screen = chosen;
}

void LatencyMeasurement::ChooseReceiver(VDeviceNode* chosen)
{
    if (chosen != receiver)
    {
        Cancel();
        frame.reset();
    }
    receiver = chosen;
}

void LatencyMeasurement::PickAt(int x, int y, int imageWidth, int imageHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0 || width <= 0 || height <= 0) return;
    pickX = std::clamp(x * width / imageWidth, 0, width - 1);
    pickY = std::clamp(y * height / imageHeight, 0, height - 1);
}

void LatencyMeasurement::OnObjectRemoved(const RemovalPayload& payload)
{
    const void* removed = nullptr;
    if (const auto* device = std::any_cast<VDeviceNode*>(&payload)) removed = *device;
    else if (const auto* actor = std::any_cast<ViewportActor*>(&payload)) removed = *actor;
    else if (const auto* object = std::any_cast<VXObject*>(&payload)) removed = *object;
    if (!removed) return;
    if (receiver && static_cast<const void*>(receiver) == removed) ChooseReceiver(nullptr);
    if (screen && (static_cast<const void*>(static_cast<ViewportActor*>(screen)) == removed ||
                   static_cast<const void*>(static_cast<VXObject*>(screen)) == removed))
    {
        // The notice comes while the screen still exists and before its removal is recorded: a
        // measurement on it ends here and gives it back its own mode (silently, as the tool's
        // switches are), so that undoing the removal brings the screen back as it was, not in
        // the tool's black or white. It is not touched after that.
        Cancel();
        screen = nullptr;
    }
}

void LatencyMeasurement::Reset()
{
    // A measurement running when the project goes ends with it; left running, its end would
    // wipe the result the next project is read with.
    // The screens go with the project: none is switched back.
    screen = nullptr;
    Cancel();
    receiver = nullptr;
    latency = -1;
    frame.reset();
    saved.clear();
    selectedSaved = -1;
}

void LatencyMeasurement::WriteJson(JsonWriter& w) const
{
    w.StartObject();
    w.Key("LatencyMeasurementResult");
    // The frames a running measurement has counted so far are no result yet.
    w.Int(state == State_Idle && !warmUpActive ? latency : -1);
    w.Key("Measurements");
    w.StartArray();
    for (const SavedLatency& entry : saved)
    {
        w.StartObject();
        w.Member("Name", entry.name);
        w.Key("Latency");
        w.Int(entry.latency);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

void LatencyMeasurement::ReadJson(const rapidjson::Value& value)
{
    saved.clear();
    if (!value.IsObject()) return;
    int result = 0;
    // A latency counts frames: a negative one (a file edited by hand) is no result.
    if (ReadJsonInt("LatencyMeasurementResult", value, result)) latency = result < 0 ? -1 : result;
    const JsonValue* list = FindJsonMember("Measurements", value);
    if (!list || !list->IsArray()) return;
    for (const JsonValue& element : list->GetArray())
    {
        SavedLatency entry;
        int frames = 0;
        if (!element.IsObject() || !ReadJsonString("Name", element, entry.name) || !ReadJsonInt("Latency", element, frames) ||
            frames < 0)
            continue;
        entry.latency = frames;
        saved.push_back(std::move(entry));
    }
}

// ---- the window --------------------------------------------------------------------------------

namespace
{
ImTextureID TextureId(unsigned texture) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)); }

void DrawReceiverPicker(LatencyMeasurement& m)
{
    if (BeginNameCombo("Deltacast receiver", m.receiver ? m.receiver->NameText() : std::string("None")))
    {
        if (ImGui::Selectable("None", !m.receiver)) m.ChooseReceiver(nullptr);
        std::vector<VDeviceNode*> devices;
        if (DeviceController* controller = GetDeviceController())
            controller->CollectDevicesByType(devices, {kLatencyReceiverDeviceType});
        for (VDeviceNode* device : devices)
            if (NameSelectable(device->NameText(), static_cast<int>(device->VXId()), device == m.receiver)) m.ChooseReceiver(device);
        ImGui::EndCombo();
    }
    if (m.frame && m.frame->GetWidth() > 0 && m.frame->GetHeight() > 0)
    {
        const float imageWidth = ImGui::GetContentRegionAvail().x;
        const float imageHeight = imageWidth * static_cast<float>(m.frame->GetHeight()) / static_cast<float>(m.frame->GetWidth());
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        ImGui::Image(TextureId(m.frame->GetId()), ImVec2(imageWidth, imageHeight), ImVec2(0, 1), ImVec2(1, 0));
        if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        {
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            m.PickAt(static_cast<int>(mouse.x - origin.x), static_cast<int>(mouse.y - origin.y), static_cast<int>(imageWidth),
                     static_cast<int>(imageHeight));
        }
        ImDrawList* draw = ImGui::GetWindowDrawList();
        if (m.width > 0 && m.height > 0 && m.pickX >= 0)
        {
            const ImVec2 at(origin.x + (static_cast<float>(m.pickX) + 0.5f) * imageWidth / static_cast<float>(m.width),
                            origin.y + (static_cast<float>(m.pickY) + 0.5f) * imageHeight / static_cast<float>(m.height));
            const float radius = 4.0f * UiScale;
            draw->AddCircleFilled(at, radius, PaletteColorU32(3));
            draw->AddCircle(at, radius * 2.0f, PaletteColorU32(3), 0, 1.0f);
        }
        const ImVec2 end = ImGui::GetCursorPos();
        ImGui::SetCursorScreenPos(ImVec2(origin.x + imageWidth - 40.0f * UiScale, origin.y + imageHeight - 20.0f * UiScale));
        const ImVec4 colour(m.pixelColour[0], m.pixelColour[1], m.pixelColour[2], 1.0f);
        const float step = static_cast<float>(m.threshold) / 255.0f;
        const ImVec4 brighter(colour.x + step, colour.y + step, colour.z + step, 1.0f);
        ImGui::ColorButton("PixelColor", colour, ImGuiColorEditFlags_NoTooltip, ImVec2(16, 16));
        ImGui::SameLine();
        ImGui::ColorButton("PixelDifference", brighter, ImGuiColorEditFlags_NoTooltip, ImVec2(16, 16));
        ImGui::SetCursorPos(end);
        ImGui::TextDisabled("Select a point on the screen for measurement.");
    }
    else if (m.receiver)
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(PaletteColorU32(13)), "No image");
}

void DrawSavedMeasurements(LatencyMeasurement& m)
{
    SeparatorWithText("Saved measurements");
    ImGui::BeginChild("MeasurementSetup", ImVec2(ImGui::GetContentRegionAvail().x, ImGui::GetTextLineHeightWithSpacing() * 4));
    if (m.saved.empty())
        ImGui::TextDisabled("No measurements...");
    int remove = -1;
    for (size_t i = 0; i < m.saved.size(); ++i)
    {
        ImGui::PushID(static_cast<int>(i));
        // The name is text, drawn after the row: as the row's label a "##" in it was taken for
        // label markup and cut the name there.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const bool chosen = ImGui::Selectable("##row", static_cast<int>(i) == m.selectedSaved);
        const std::string& shown = m.saved[i].name;
        ImGui::RenderText(at, shown.data(), shown.data() + shown.size(), false);
        if (chosen)
        {
            m.selectedSaved = static_cast<int>(i);
            // A running measurement counts in the latency: a saved row picked meanwhile is only
            // highlighted, or the count would go on from the row's value.
            if (m.state == LatencyMeasurement::State_Idle && !m.warmUpActive) m.latency = m.saved[i].latency;
        }
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
        {
            m.selectedSaved = static_cast<int>(i);
            ImGui::OpenPopup("rename_measurement");
        }
        if (ImGui::BeginPopup("rename_measurement"))
        {
            // The name is edited whole: one read from a project may be longer than any buffer.
            InputStdString("Name", m.saved[i].name);
            ImGui::Separator();
            if (ImGui::Selectable("Delete")) remove = static_cast<int>(i);
            EndPopupOnEscape();
        }
        ImGui::PopID();
    }
    if (remove >= 0)
    {
        m.saved.erase(m.saved.begin() + remove);
        // The highlight stays on the row it was on; a deleted row takes it away.
        if (m.selectedSaved == remove) m.selectedSaved = -1;
        else if (m.selectedSaved > remove) --m.selectedSaved;
    }
    ImGui::EndChild();

    // While a measurement runs, the latency shown is its count so far, no result to keep.
    ImGui::BeginDisabled(m.latency == -1 || m.state != LatencyMeasurement::State_Idle);
    if (ImGui::Button("Save measurement", ImVec2(ImGui::GetContentRegionAvail().x, 0.0f)))
    {
        m.newName = "Measurement " + std::to_string(m.saved.size() + 1);
        ImGui::OpenPopup("setup_name");
    }
    ImGui::EndDisabled();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    if (ImGui::BeginPopup("setup_name"))
    {
        InputStdString("Name", m.newName);
        const int result = DialogButtons(Dialog_OkCancel, 256.0f * UiScale, "%s", "");
        if (result == DialogResult_Ok) m.saved.push_back({m.newName, m.latency});
        if (result != DialogResult_None) ImGui::CloseCurrentPopup();
        EndPopupOnEscape();
    }
    ImGui::PopStyleVar(2);
}
}  // namespace

void DrawLatencyMeasurementWindow()
{
    LatencyMeasurement& m = GetLatencyMeasurement();
    if (!ImGui::CollapsingHeader("Latency measurement", ImGuiTreeNodeFlags_DefaultOpen)) return;
    DrawReceiverPicker(m);
    if (BeginNameCombo("Video screen", m.screen ? std::string(m.screen->Name.Text()) : std::string("None")))
    {
        if (ImGui::Selectable("None", !m.screen)) m.ChooseScreen(nullptr);
        std::vector<ViewportActor*> screens;
        CollectActorsOfTypes(screens, {ViewportActorType_VideoScreen});
        for (ViewportActor* actor : screens)
        {
            auto* screen = dynamic_cast<VVideoScreen*>(actor);
            if (screen && NameSelectable(screen->Name.Text(), static_cast<int>(screen->VXId()), screen == m.screen)) m.ChooseScreen(screen);
        }
        ImGui::EndCombo();
    }
    if (!m.pixels.empty()) ImGui::Text("Pixel intensity %d", m.intensity);
    ImGui::DragInt("Intensity difference", &m.threshold, 1.0f, 0, 255, "%d");
    m.threshold = std::clamp(m.threshold, 0, 255);
    ImGui::BeginDisabled(!m.CanMeasure());
    const ImVec2 size(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight() * 2.0f);
    if (m.state != LatencyMeasurement::State_Idle)
    {
        if (ImGui::Button("Cancel", size)) m.Cancel();
    }
    else if (ImGui::Button("Measure", size))
        m.StartMeasuring();
    ImGui::EndDisabled();
    if (m.latency != -1) ImGui::Text("Measured latency: %d frames", m.latency);
    DrawSavedMeasurements(m);
}
