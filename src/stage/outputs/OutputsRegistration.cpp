#include "stage/outputs/OutputsRegistration.h"
#include "assets/library/AssetContentHooks.h"
#include "catalogue/VLayerWindow.h"
#include "graph/pins/ObjectReferencePins.h"
#include "stage/outputs/ContentArea.h"
#include "stage/StageQueries.h"
#include "ui/UiStyle.h"

#include "core/object/UndoApplier.h"
#include "core/object/VXItemCollection.h"
#include "core/util/JsonReaders.h"
#include "core/wiring/Registrar.h"
#include "contentoverride/ContentOverride.h"
#include "layers/LayerHooks.h"
#include "graph/pins/StageReferencePins.h"
#include "logic/SessionEventNodes.h"
#include "stage/outputs/ContentAreaWindowEditor.h"
#include "stage/outputs/ContentObject.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/EdidManagement.h"
#include "stage/outputs/OutputWindow.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "platform_app/AppBase.h"
#include "stage/StageDragDrop.h"
#include "stage/ViewportActor.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/ToolWindowsPass.h"
#include "ui/WindowRegistry.h"

#include <imgui.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
// An area's record holds its owner's hash in "OwnerTag"; an output area's record also names
// its input area, which tells the two kinds of owner apart.
bool ApplyAreaRecord(const JsonValue& data, bool remove)
{
    std::string tag;
    if (!ReadJsonString("OwnerTag", data, tag)) return false;
    if (FindJsonMember("Input.VXId", data))
    {
        ContentSourceCollection* target = FindContentTargetByHash(tag);
        return target && target->ApplyAreaUndo(data, remove);
    }
    ContentSource* source = FindContentSourceByHash(tag);
    return source && source->ApplyAreaUndo(data, remove);
}

// Stage objects and outputs carry the same override properties, edit colour and name.
template <typename Owner>
void ReadOverrideProperties(Owner& owner, ContentOverrideSettings& s)
{
    s.mode = owner.Override.Value();
    s.overrideColour = owner.Color.Value();
    s.line0 = owner.OverrideLine0.Value();
    s.line1 = owner.OverrideLine1.Value();
    s.line2 = owner.OverrideLine2.Value();
    s.line3 = owner.OverrideLine3.Value();
    s.boxSize = owner.OverrideBoxSize.Value();
    s.symbols = owner.OverrideSymbols.Value();
    s.name = owner.Name.Text();
    s.hasResolution = true;
}

// A stage object's override also reads its content resolution.
void ReadStageObjectOverride(ViewportActor& object, ContentOverrideSettings& s)
{
    ReadOverrideProperties(object, s);
    s.resolution = object.GetResolution();
}

// An output's override also reads the output's resolution.
void ReadOutputOverride(VideoOutput& output, ContentOverrideSettings& s)
{
    ReadOverrideProperties(output, s);
    s.resolution = output.Resolution.Value();
}

void InstallClasses()
{
    GetContentOverrideOwnerReaders().stageObject = ReadStageObjectOverride;
    GetContentOverrideOwnerReaders().output = ReadOutputOverride;
    GetContentSourceHooks().outputResolution = [](VideoOutput& output) { return output.Resolution.Value(); };
    GetContentSourceHooks().outputLabel = [](VideoOutput& output) { return std::string(output.Name.Text()); };
    InstallAreaLayouts();
    // Get texture on a video output reads what the output's readers see, its delay included.
    GetStagePinLinks().videoOutputDelayedTexture = [](VXObject* object, NodeTextureRef& texture) {
        auto* output = dynamic_cast<VideoOutput*>(object);
        if (!output) return false;
        texture = output->GetDelayedTexture();
        return true;
    };
}
void UninstallClasses()
{
    UninstallAreaLayouts();
    GetContentOverrideOwnerReaders().stageObject = nullptr;
    GetContentOverrideOwnerReaders().output = nullptr;
    GetStagePinLinks().videoOutputDelayedTexture = nullptr;
    GetContentSourceHooks().outputResolution = nullptr;
    GetContentSourceHooks().outputLabel = nullptr;
}

// Before the stage objects go with a project reset: the sources of their content go first, so
// that none keeps its object after it is gone.
constexpr int kResetContentSources = 14;
// After the stage: the outputs and the settings of the map.
constexpr int kResetOutputMaps = 23;

std::unique_ptr<OutputWindowHost>& WindowHost()
{
    static std::unique_ptr<OutputWindowHost> host;
    return host;
}

ObjectUndoHandlers VideoOutputUndoHandlers()
{
    ObjectUndoHandlers handlers;
    handlers.recreate = [](const JsonValue& data) {
        VideoOutputController* c = GetVideoOutputController();
        return c && c->ApplyUndoCreate(data);
    };
    handlers.remove = [](const JsonValue& data) {
        VideoOutputController* c = GetVideoOutputController();
        return c && c->ApplyUndoRemove(data);
    };
    return handlers;
}

void BindControllerSeams()
{
    RecordStageHandlers& stages = GetRecordStageHandlers();
    stages.outputMapRecreate = [](const JsonValue& event) {
        if (VideoOutputController* c = GetVideoOutputController()) c->ApplyUndoCreate(event);
    };
    stages.outputMapRemove = [](const JsonValue& event) {
        if (VideoOutputController* c = GetVideoOutputController()) c->ApplyUndoRemove(event);
    };
    GetLayerHooks().outputMasterVolume = [] {
        VideoOutputController* c = GetVideoOutputController();
        return c ? c->MasterVolume.Value() : 1.0f;
    };
    OutputsAppSeams& app = GetOutputsAppSeams();
    app.drawWindow = [](int windowIndex) {
        VideoOutputController* c = GetVideoOutputController();
        if (!c) return false;
        for (VideoOutput* output : c->Outputs)
            if (output->HasWindow() && output->WindowNumber == windowIndex)
            {
                output->DrawWindow();
                return true;
            }
        return false;
    };
    app.removeMarkedOutputs = [] {
        if (VideoOutputController* c = GetVideoOutputController()) c->RemoveMarkedOutputs();
    };
    app.frameHousekeeping = [] {
        if (VideoOutputController* c = GetVideoOutputController()) c->ServeOutputWindowRequests();
    };
    app.reapplyAfterLoad = [] {
        if (VideoOutputController* c = GetVideoOutputController()) c->OpenWindowsAfterProjectLoad();
    };
    app.outputCount = [] {
        VideoOutputController* c = GetVideoOutputController();
        return c ? static_cast<int>(c->Outputs.size()) : 0;
    };
    app.setMainWindowFullScreen = [](bool fullScreen) { SetMainWindowFullScreen(fullScreen); };
    app.mainWindowFullScreen = [] { return IsMainWindowFullScreen(); };
    app.mainWindowDialog = [](bool shown) {
        if (VideoOutputController* c = GetVideoOutputController()) c->SetMainWindowDialogShown(shown);
    };
    // Step 13 of the tool windows pass: the output areas' layout windows and the keyboard
    // notice of a Secondary.
    ToolWindowStep(13).draw = [] {
        if (VideoOutputController* c = GetVideoOutputController()) c->DrawEditorsAndKeyboardNotice();
    };
    SetSelectionClearer(SelectionSet_OutputMaps, [] {
        if (VideoOutputController* c = GetVideoOutputController()) c->ClearSelection();
    });
    // A drag started on the objects list, and the object menu in its context, carry the
    // list's own selection.
    GetStageDragDropHooks().outputMapsSelection = [](std::vector<VXObjectCollection*>& folders,
                                                     std::vector<ViewportActor*>& objects) {
        folders.clear();
        objects.clear();
        VideoOutputController* c = GetVideoOutputController();
        if (!c) return;
        for (VXItemCollection* item : c->SelectedCollections)
            if (auto* folder = dynamic_cast<VXObjectCollection*>(item)) folders.push_back(folder);
        objects = c->SelectedObjects;
    };
    BindOutputMapsToTimelineManager();
}

void UnbindControllerSeams()
{
    if (TimelineManager* m = GetTimelineManager()) m->contentRefresh = nullptr;
    RecordStageHandlers& stages = GetRecordStageHandlers();
    stages.outputMapRecreate = nullptr;
    stages.outputMapRemove = nullptr;
    GetLayerHooks().outputMasterVolume = nullptr;
    GetOutputsAppSeams() = OutputsAppSeams{};
    ToolWindowStep(13) = ToolWindowStepSlots{};
    SetSelectionClearer(SelectionSet_OutputMaps, nullptr);
    GetStageDragDropHooks().outputMapsSelection = nullptr;
}
}  // namespace

void BindOutputMapsToTimelineManager()
{
    // Structural edits set the manager's countdown; when it runs out the machine lists of the
    // content objects are rebuilt from the outputs that show them.
    if (TimelineManager* m = GetTimelineManager())
        m->contentRefresh = [] {
            if (VideoOutputController* c = GetVideoOutputController()) c->RebuildObjectMachineLists();
        };
}

OutputsAppSeams& GetOutputsAppSeams()
{
    static OutputsAppSeams seams;
    return seams;
}

ObjectUndoHandlers ContentAreaUndoHandlers()
{
    ObjectUndoHandlers handlers;
    handlers.recreate = [](const JsonValue& data) { return ApplyAreaRecord(data, false); };
    handlers.remove = [](const JsonValue& data) { return ApplyAreaRecord(data, true); };
    return handlers;
}

void RegisterOutputs(Registrar& registrar, vxapp::AppBase* app)
{
    InstallClasses();
    registrar.UndoHandlers(VXType_ContentPolygon, ContentAreaUndoHandlers());
    registrar.UndoHandlers(VXType_VideoOutput, VideoOutputUndoHandlers());
    registrar.UndoHandlers(VXType_ContentAreaWindowWrapper, AreaLayoutUndoHandlers());
    // An output area of an older file whose input no canvas has: the output maps' own
    // content sources, their default area by its IdText or by the 16-letter key of its
    // object (the older files named a whole object so), then their areas.
    GetContentSourceHooks().findMapsInputAreaByText = [](const std::string& text) -> InputContentArea* {
        const VideoOutputController* controller = GetVideoOutputController();
        if (!controller || text.empty()) return nullptr;
        for (ContentSource* source : controller->ContentSources)
        {
            if (!source) continue;
            const VXObject* object = ContentObjectAsObject(source->Object);
            if (source->DefaultArea && (source->DefaultArea->IdText == text || (object && text == object->Key())))
                return source->DefaultArea;
            for (InputContentArea* area : source->Areas)
                if (area && area->IdText == text) return area;
        }
        return nullptr;
    };
    // "Select unused" keeps what the content areas' own node programs hold.
    GetAssetContentHooks().contentAreaPrograms = [] {
        std::vector<StageObjectAssetUse> uses;
        for (ContentArea* area : LiveContentAreasWithLayouts())
            if (VLayerWindow* program = area->OwnedNodeWindow())
                uses.push_back({area->IdText, AssetVariableGroupsOf(program->variables), AssetInputsOf(program->nodes)});
        return uses;
    };
    // Content areas are bounded by the largest texture this GL context takes.
    GetContentAreaHooks().maxTextureSize = [] { return MaxTextureSize > 0 ? MaxTextureSize : 16384; };
    // Object-reference pins of the video output kind offer every output of the registry.
    GetObjectPinLinks().videoOutputs = [] {
        std::vector<VXObject*> outputs;
        if (const VideoOutputController* controller = GetVideoOutputController())
            for (VideoOutput* output : controller->Outputs)
                if (output) outputs.push_back(output);
        return outputs;
    };
    registrar.Controller(ControllerRow::VideoOutputController, [app] {
        if (app && !WindowHost()) WindowHost() = std::make_unique<AppOutputWindowHost>(*app);
        VideoOutputControllerHooks& hooks = GetVideoOutputControllerHooks();
        if (app)
        {
            hooks.enumerateDisplays = [app](std::vector<DisplayInfo>& out) {
                for (const vxapp::DisplayInfo& d : app->getDisplays())
                    out.push_back(DisplayInfo{d.x, d.y, d.x + d.width, d.y + d.height,
                                              static_cast<int32_t>(d.refreshRate + 0.5f)});
                return true;
            };
            hooks.nowSeconds = [app] { return app->getElapsedSeconds(); };
            hooks.refreshRate = [app] { return static_cast<int32_t>(app->getFrameRate() + 0.5f); };
        }
        CreateVideoOutputController(WindowHost().get());
        if (VideoOutputController* c = GetVideoOutputController())
        {
            // The Primary's delay applies while the cluster reports a sync session.
            c->Environment.vorsyncSessionActive = [] {
                const SyncRoleProvider* role = GetSyncRoleProvider();
                return role && role->InSession();
            };
            // Each rendered picture notes whether its frame was the session's.
            c->Environment.frameFromSession = [] {
                const SyncRoleProvider* role = GetSyncRoleProvider();
                return role && role->FrameFromSession();
            };
            // Whether a window rectangle lies on the display that holds the main window, each
            // by its centre.
            c->Environment.onMainWindowDisplay = [app](int x, int y, int width, int height) {
                vxapp::AppWindow* main = app ? app->getWindow() : nullptr;
                if (!main) return false;
                const std::vector<vxapp::DisplayInfo> displays = app->getDisplays();
                auto displayAt = [&displays](int cx, int cy) {
                    for (std::size_t i = 0; i < displays.size(); ++i)
                    {
                        const vxapp::DisplayInfo& d = displays[i];
                        if (cx >= d.x && cx < d.x + d.width && cy >= d.y && cy < d.y + d.height) return int(i);
                    }
                    return -1;
                };
                const int at = displayAt(x + width / 2, y + height / 2);
                return at >= 0 && at == displayAt(main->GetPosX() + main->GetWidth() / 2, main->GetPosY() + main->GetHeight() / 2);
            };
        }
        BindControllerSeams();
    });
    registrar.WindowBody(Window_OutputMaps, [] {
        VideoOutputController* c = GetVideoOutputController();
        if (!c) return;
        // The settings panel beside the two panes.
        const float settingsWidth = std::min(320.0f, ImGui::GetContentRegionAvail().x * 0.4f);
        ImGui::BeginChild("videoOutput_settings", ImVec2(settingsWidth, 0.0f), true);
        c->DrawSettingsPanel();
        ImGui::EndChild();
        ImGui::SameLine();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImVec2 room = ImGui::GetContentRegionAvail();
        ImGui::BeginGroup();
        c->DrawMain(glm::vec2(at.x, at.y), glm::vec2(room.x, room.y));
        ImGui::EndGroup();
    });
    registrar.Update(UpdateRow::OutputWindows, [] {
        if (VideoOutputController* c = GetVideoOutputController()) c->UpdateOutputWindows();
    });
    registrar.Shutdown(ShutdownRow::VideoOutputs, [] {
        if (VideoOutputController* c = GetVideoOutputController()) c->ShutDown();
    });
    registrar.Section(
        "Video.Output",
        [](const rapidjson::Value& section) {
            if (VideoOutputController* c = GetVideoOutputController()) c->ReadJson(section);
        },
        [](JsonWriter& w, bool) {
            if (VideoOutputController* c = GetVideoOutputController()) c->WriteJson(w);
        });
    registrar.Reset(kResetContentSources, [] {
        if (VideoOutputController* c = GetVideoOutputController()) c->RemoveAllContentSources();
    });
    registrar.Reset(kResetOutputMaps, [] {
        if (VideoOutputController* c = GetVideoOutputController()) c->Reset();
    });
    registrar.Removal(RemovalStep::VideoOutputs, [](const RemovalPayload& removed) {
        if (VideoOutputController* c = GetVideoOutputController()) c->OnObjectRemoved(removed);
    });
    // The EDID back end reads the kernel's display connectors at each operation; it starts
    // without a folder and lets go of it at shut-down.
    // The program's own EDID writer stands in for the helper beside the system: it is told the
    // folder and carries out every run file written there.
    InstallEdidHelper();
    registrar.Controller(ControllerRow::NvApiFlag, [] { GetEdidManager().Folder.clear(); });
    registrar.Shutdown(ShutdownRow::NvApi, [] { NotifyEdidHelper(std::filesystem::path()); });
}

void UnregisterOutputs()
{
    GetAssetContentHooks().contentAreaPrograms = nullptr;
    GetObjectPinLinks().videoOutputs = nullptr;
    GetContentAreaHooks().maxTextureSize = nullptr;
    GetContentSourceHooks().findMapsInputAreaByText = nullptr;
    UnbindControllerSeams();
    DestroyVideoOutputController();
    GetVideoOutputControllerHooks() = VideoOutputControllerHooks{};
    WindowHost().reset();
    UninstallEdidHelper();
    UninstallClasses();
}

void RegisterOutputClasses()
{
    InstallClasses();
    RegisterObjectUndoHandlers(VXType_ContentPolygon, ContentAreaUndoHandlers());
    RegisterObjectUndoHandlers(VXType_VideoOutput, VideoOutputUndoHandlers());
    RegisterObjectUndoHandlers(VXType_ContentAreaWindowWrapper, AreaLayoutUndoHandlers());
    BindControllerSeams();
}

void UnregisterOutputClasses()
{
    UnbindControllerSeams();
    UnregisterObjectUndoHandlers(VXType_ContentAreaWindowWrapper);
    UnregisterObjectUndoHandlers(VXType_VideoOutput);
    UnregisterObjectUndoHandlers(VXType_ContentPolygon);
    UninstallClasses();
}
