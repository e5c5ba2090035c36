#include "calibration/okul/OkulSession.h"

#include "calibration/okul/OkulCameraLinks.h"
#include "calibration/okul/OkulController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "platform/OutsideJson.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/ProjectorCalibrationOutput.h"
#include "stage/objects/VProjector.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

namespace
{
// The range of a dot cell size a run may name (that of the Okul system's "Pattern box size").
constexpr int32_t kDotBoxSizeMin = 4;
constexpr int32_t kDotBoxSizeMax = 1024;

std::map<uint32_t, std::string>& Bindings()
{
    static std::map<uint32_t, std::string> bindings;
    return bindings;
}

bool ThisMachineIsPrimary()
{
    const auto& isPrimary = GetOkulClusterLinks().isPrimary;
    return isPrimary ? isPrimary() : true;
}

// The request to the machine the projector is bound to; false when it has none or the send
// failed (the client then waits until its run times out).
void SendToBoundMachine(uint32_t id, int32_t stage, int32_t args)
{
    OkulMainThreadCall([id, stage, args] {
        auto* p = dynamic_cast<VProjector*>(FindActorByVXId(id));
        if (!p) return;
        const std::string address = OkulProjectorBinding(id);
        MachineEntry* machine = address.empty() ? nullptr : FindMachineByDataAddress(address);
        const auto& send = GetOkulClusterLinks().sendToMachine;
        if (!machine || !send || !send(*machine, BuildOkulRequest(id, stage, args) + "|"))
            LogMessage("Okul", LogLevel_Warning, "Could not ask the machine of \"%s\"", p->Name.Text());
    });
}

// A projector's calibration output is driven on the main thread, in request order.
void OnProjector(uint32_t id, std::function<void(VProjector&)> action)
{
    if (!id) return;
    OkulMainThreadCall([id, action = std::move(action)] {
        if (auto* p = dynamic_cast<VProjector*>(FindActorByVXId(id))) action(*p);
    });
}

std::thread::id& MainThreadId()
{
    static std::thread::id id = std::this_thread::get_id();
    return id;
}
std::mutex gCallsMutex;
std::vector<std::function<void()>>& Calls()
{
    static std::vector<std::function<void()>> calls;
    return calls;
}

// A request's JSON: the text up to the closing separator, without the line feed.
bool ParseRequest(const std::string& payload, rapidjson::Document& doc)
{
    std::string text = payload;
    while (!text.empty() && (text.back() == '|' || text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    // A peer's text: parsed with the bounded reader like every text from outside.
    return vxplatform::ParseOutsideJson(doc, text) && doc.IsObject();
}

bool ReadRequest(const rapidjson::Document& doc, uint32_t& object, int& stage, int& args)
{
    const JsonValue* o = FindJsonMember("Object", doc);
    const JsonValue* s = FindJsonMember("Stage", doc);
    const JsonValue* a = FindJsonMember("Args", doc);
    if (!o || !s || !a || !o->IsUint() || !s->IsInt() || !a->IsInt()) return false;
    object = o->GetUint();
    stage = s->GetInt();
    args = a->GetInt();
    return true;
}
}  // namespace

// ---- clients -------------------------------------------------------------------------------------

VOkulProjectorClient::VOkulProjectorClient(VProjector* p) : projector(p)
{
    if (!p) return;
    projectorId = p->VXId();
    name = p->Name.Text();
    resolution = p->GetResolution();
    const MachineEntry* machine = GetLocalMachine();
    local = !machine || MatchesWorkOn(machine->DataAddr(), p->ShownOnMachines, p->WorkOn.Items(), p->AutoWorkMode.Value(),
                                      kWorkOnEmptySelectsAllStageObject);
}

bool VOkulProjectorClient::ActsLocally() const { return virtualMode || local; }

void VOkulProjectorClient::Start(bool isVirtual)
{
    virtualMode = isVirtual;
    requestState = OkulRequest_Pending;
    if (!projectorId) return;
    if (!ActsLocally())
    {
        SendToBoundMachine(projectorId, OkulRequest_Start, -1);
        return;
    }
    OnProjector(projectorId, [isVirtual](VProjector& p) { p.SetCalibrationOutputMode(isVirtual ? 1 : 2); });
}

void VOkulProjectorClient::Stop()
{
    requestState = OkulRequest_Pending;
    if (!projectorId) return;
    if (!ActsLocally())
    {
        SendToBoundMachine(projectorId, OkulRequest_Stop, -1);
        return;
    }
    OnProjector(projectorId, [](VProjector& p) { p.SetCalibrationOutputMode(OkulRequest_Stop); });
}

void VOkulProjectorClient::RequestGrayCodes()
{
    requestState = OkulRequest_Pending;
    if (!projectorId) return;
    if (!ActsLocally())
    {
        SendToBoundMachine(projectorId, OkulRequest_GrayCodes, -1);
        return;
    }
    OnProjector(projectorId, [](VProjector& p) {
        if (p.PoseSetup) p.PoseSetup->LastReprojectionError = -1.0f;
        p.SetCalibrationOutputMode(OkulRequest_GrayCodes);
    });
}

void VOkulProjectorClient::RequestDotPatterns(int32_t dotBoxSize)
{
    requestState = OkulRequest_Pending;
    if (!projectorId) return;
    if (!ActsLocally())
    {
        SendToBoundMachine(projectorId, OkulRequest_DotPatterns, dotBoxSize);
        return;
    }
    OnProjector(projectorId, [dotBoxSize](VProjector& p) { p.RequestCalibrationDots(dotBoxSize); });
}

void VOkulProjectorClient::DisableOutput()
{
    requestState = OkulRequest_Pending;
    if (!projectorId) return;
    if (!ActsLocally())
    {
        SendToBoundMachine(projectorId, OkulRequest_Disable, -1);
        return;
    }
    // Here the projector goes black without a report: a report of its own would come a frame
    // later and could confirm the request that follows too early. Its last picture is not
    // black after every list (dot patterns end with a bit plane), so the blank is drawn; it
    // runs on the main thread before any pattern asked for after it.
    OnProjector(projectorId, [](VProjector& p) { p.BlankCalibrationOutput(); });
    requestState = OkulRequest_Done;
}

void VOkulProjectorClient::EnableOutput()
{
    requestState = OkulRequest_Pending;
    if (!projectorId) return;
    if (!ActsLocally())
    {
        SendToBoundMachine(projectorId, OkulRequest_Enable, -1);
        return;
    }
    requestState = OkulRequest_Done;
}

void VOkulCameraClient::Start(bool)
{
    const OkulCameraLinks& links = GetOkulCameraLinks();
    std::atomic<int32_t>* state = camera && links.captureState ? links.captureState(*camera) : nullptr;
    if (state) *state = OkulCamera_Starting;
    if (camera && links.setCaptureMode) links.setCaptureMode(*camera, true);
    if (camera && links.setFrameIndex) links.setFrameIndex(*camera, -1);
    if (state) *state = OkulCamera_Ready;
}

void VOkulCameraClient::Stop()
{
    const OkulCameraLinks& links = GetOkulCameraLinks();
    std::atomic<int32_t>* state = camera && links.captureState ? links.captureState(*camera) : nullptr;
    if (state) *state = OkulCamera_Stopping;
    if (camera && links.setCaptureMode) links.setCaptureMode(*camera, false);
    if (state) *state = OkulCamera_Idle;
}

bool VOkulCameraClient::IsReady() const
{
    const OkulCameraLinks& links = GetOkulCameraLinks();
    std::atomic<int32_t>* state = camera && links.captureState ? links.captureState(*camera) : nullptr;
    return state && state->load() == OkulCamera_Ready;
}

void VOkulCameraClient::RequestFrame(bool isVirtual)
{
    const OkulCameraLinks& links = GetOkulCameraLinks();
    if (std::atomic<int32_t>* state = camera && links.captureState ? links.captureState(*camera) : nullptr)
        *state = isVirtual ? OkulCamera_RenderRequested : OkulCamera_FrameRequested;
}

// ---- the session ----------------------------------------------------------------------------------

namespace
{
// Every request to a projector goes by its id: a projector without a real one yet (stored with
// the id 0, it waits for one) would be asked for nothing, and its client would wait for answers
// until the run's time-out.
bool Addressable(const VProjector& projector)
{
    const uint32_t id = projector.VXId();
    if (!IsNoObjectsId(id) && id != kPendingObjectId) return true;
    LogMessage("Okul calibrate", LogLevel_Error, "\"%s\" has no object id and cannot be calibrated",
               projector.Name.Text());
    return false;
}
}  // namespace

bool OkulCalibrateActor::AddGroup(VProjector* projector, const std::vector<ViewportActor*>& cameras)
{
    if (cameras.empty() || !projector || !Addressable(*projector)) return false;
    for (const auto& g : groups)
        if (g->projector && g->projector->projector == projector) return false;
    auto group = std::make_unique<OkulGroup>();
    group->projector = std::make_unique<VOkulProjectorClient>(projector);
    for (ViewportActor* camera : cameras) group->cameras.push_back(std::make_unique<VOkulCameraClient>(camera));
    groups.push_back(std::move(group));
    return true;
}

VOkulProjectorClient* OkulCalibrateActor::AddProjectorOnly(VProjector* projector)
{
    if (!projector || !Addressable(*projector)) return nullptr;
    if (VOkulProjectorClient* existing = projector ? FindProjectorClient(projector->VXId()) : nullptr) return existing;
    auto group = std::make_unique<OkulGroup>();
    group->projector = std::make_unique<VOkulProjectorClient>(projector);
    VOkulProjectorClient* client = group->projector.get();
    groups.push_back(std::move(group));
    return client;
}

std::vector<VOkulCameraClient*> OkulCalibrateActor::GetCameraClients() const
{
    std::vector<VOkulCameraClient*> out;
    for (const auto& g : groups)
        for (const auto& c : g->cameras)
            if (std::find(out.begin(), out.end(), c.get()) == out.end()) out.push_back(c.get());
    return out;
}

void OkulCalibrateActor::StartClients()
{
    // Cameras first, so that they stream when the projectors begin to show their patterns.
    for (VOkulCameraClient* c : GetCameraClients()) c->Start(Virtual);
    for (const auto& g : groups)
        if (g->projector) g->projector->Start(Virtual);
    if (Virtual) SetCalibrationRendering(true);
}

void OkulCalibrateActor::StopClients()
{
    for (VOkulCameraClient* c : GetCameraClients()) c->Stop();
    for (const auto& g : groups)
        if (g->projector) g->projector->Stop();
    if (Virtual) SetCalibrationRendering(false);
}

bool OkulCalibrateActor::Uses(const ViewportActor& object) const
{
    for (const auto& g : groups)
    {
        if (g->projector && g->projector->projectorId == object.VXId()) return true;
        for (const auto& c : g->cameras)
            if (c && c->camera == &object) return true;
    }
    return std::find(viewportObjects.begin(), viewportObjects.end(), &object) != viewportObjects.end();
}

bool OkulCalibrateActor::Forget(const ViewportActor& object)
{
    const bool used = Uses(object);
    for (const auto& g : groups)
    {
        if (g->projector && static_cast<const ViewportActor*>(g->projector->projector) == &object)
            g->projector->projector = nullptr;
        for (const auto& c : g->cameras)
            if (c && c->camera == &object)
            {
                c->Stop();
                c->camera = nullptr;
            }
    }
    viewportObjects.erase(std::remove(viewportObjects.begin(), viewportObjects.end(), &object), viewportObjects.end());
    return used;
}

void OkulCalibrateActor::SetCalibrationRendering(bool on)
{
    // Main thread (the session starts and stops there). The objects switched on are kept by
    // id: the ones found again are switched off, one removed during the run is skipped.
    if (on)
    {
        renderingIds.clear();
        for (ViewportActor* o : viewportObjects)
            if (o && o->SetCalibrationRendering(true)) renderingIds.push_back(o->VXId());
        return;
    }
    for (uint32_t id : renderingIds)
        if (ViewportActor* o = FindActorByVXId(id)) o->SetCalibrationRendering(false);
    renderingIds.clear();
}

std::function<bool()> OkulCalibrateActor::RefreshViewportObjects() const
{
    struct Refresh
    {
        std::vector<uint32_t> waiting;
        std::atomic<bool> polling{false};
        std::atomic<bool> done{false};
    };
    auto refresh = std::make_shared<Refresh>();
    refresh->waiting = renderingIds;
    if (refresh->waiting.empty()) return [] { return true; };
    OkulMainThreadCall([refresh] {
        for (uint32_t id : refresh->waiting)
            if (ViewportActor* o = FindActorByVXId(id)) o->RequestMeshRebuild();
    });
    return [refresh] {
        if (refresh->done.load()) return true;
        if (!refresh->polling.exchange(true))
            OkulMainThreadCall([refresh] {
                auto& w = refresh->waiting;
                w.erase(std::remove_if(w.begin(), w.end(),
                                       [](uint32_t id) {
                                           ViewportActor* o = FindActorByVXId(id);
                                           return !o || o->PollMeshRebuilt();
                                       }),
                        w.end());
                if (w.empty()) refresh->done = true;
                refresh->polling = false;
            });
        return refresh->done.load();
    };
}

bool OkulCalibrateActor::CollectViewportObjects()
{
    viewportObjects.clear();
    for (const auto& g : groups)
    {
        if (!g->projector || !g->projector->projector) continue;
        for (ViewportActor* o : g->projector->projector->ObservedObjects.items)
            if (o && std::find(viewportObjects.begin(), viewportObjects.end(), o) == viewportObjects.end())
                viewportObjects.push_back(o);
    }
    return !viewportObjects.empty();
}

bool OkulCalibrateActor::AllPartiesConnected() const
{
    if (Virtual) return true;
    bool all = true;
    const MachineEntry* local = GetLocalMachine();
    for (const auto& g : groups)
    {
        if (!g->projector || !g->projector->projector) continue;
        const VProjector& projector = *g->projector->projector;
        const std::string address = OkulProjectorBinding(projector.VXId());
        if (address.empty())
        {
            all = false;
            continue;
        }
        const MachineEntry* machine = FindMachineByDataAddress(address);
        if (machine && (machine == local || machine->DataConnectionState() == kDataConnectionConnected)) continue;
        // Without a machine list the binding names this machine.
        if (!local && !machine) continue;
        LogMessage("Okul calibrate", LogLevel_Error, "\"%s\" not connected", projector.Name.Text());
        all = false;
    }
    return all;
}

VOkulProjectorClient* OkulCalibrateActor::FindProjectorClient(uint32_t projectorId) const
{
    VOkulProjectorClient* found = nullptr;
    for (const auto& g : groups)
        if (g->projector && g->projector->projectorId == projectorId) found = g->projector.get();
    return found;
}

bool OkulCalibrateActor::SetProjectorPattern(uint32_t projectorId, int32_t state)
{
    VOkulProjectorClient* client = FindProjectorClient(projectorId);
    if (!client) return false;
    client->requestState = state;
    // The answers of a run of this machine are its own: a Primary running a client for the same
    // projector would take them for the answers to its own requests.
    if (ThisMachineIsPrimary() || !ServesPrimary) return true;
    OkulMainThreadCall([projectorId, state] {
        if (FindActorByVXId(projectorId))
            if (const auto& send = GetOkulClusterLinks().sendToPrimary) send(BuildOkulRequest(projectorId, state, -1) + "|");
    });
    return true;
}

void OkulCalibrateActor::SelectGroup(int group)
{
    currentGroup = group >= 0 && group < static_cast<int>(groups.size()) ? groups[static_cast<size_t>(group)].get() : nullptr;
    currentProjector = currentGroup ? currentGroup->projector.get() : nullptr;
    currentCamera = nullptr;
    currentPattern = -1;
}

void OkulCalibrateActor::ClearCurrent()
{
    currentGroup = nullptr;
    currentProjector = nullptr;
    currentCamera = nullptr;
    currentPattern = -1;
}

bool OkulCalibrateActor::AllGroupsReady()
{
    bool all = true;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        SelectGroup(static_cast<int>(i));
        const OkulGroup& g = *groups[i];
        bool ready = !g.projector || g.projector->IsReady();
        for (const auto& c : g.cameras) ready = ready && c->IsReady();
        all = all && ready;
    }
    ClearCurrent();
    return all;
}

void OkulCalibrateActor::EnableProjectors(VOkulProjectorClient* client)
{
    if (client)
    {
        client->EnableOutput();
        return;
    }
    for (const auto& g : groups)
        if (g->projector) g->projector->EnableOutput();
}

int OkulCalibrateActor::ShowPattern(int index)
{
    VOkulProjectorClient* p = currentProjector;
    if (!p) return 2;
    p->requestState = OkulRequest_Pending;
    const int i = std::max(index, 0);
    currentPattern = i;
    if (!p->projectorId) return 0;
    if (!p->virtualMode && !p->ActsLocally())
    {
        SendToBoundMachine(p->projectorId, OkulRequest_ShowPattern, i);
        return 0;
    }
    OnProjector(p->projectorId, [i](VProjector& projector) { projector.ShowCalibrationPattern(i); });
    return 0;
}

int OkulCalibrateActor::GetCameraFrame(cv::Mat& image)
{
    VOkulCameraClient* c = currentCamera;
    if (!c || !c->camera) return 2;
    const OkulCameraLinks& links = GetOkulCameraLinks();
    if (Virtual)
        return links.takeVirtualRender && links.takeVirtualRender(*c->camera, image) && !image.empty() ? 0 : 1;
    return links.copyLastFrame && links.copyLastFrame(*c->camera, image) && !image.empty() ? 0 : 1;
}

void SetOkulMainThread() { MainThreadId() = std::this_thread::get_id(); }

void OkulMainThreadCall(std::function<void()> call)
{
    if (std::this_thread::get_id() == MainThreadId())
    {
        call();
        return;
    }
    std::lock_guard<std::mutex> lock(gCallsMutex);
    Calls().push_back(std::move(call));
}

int RunOkulMainThreadCalls()
{
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(gCallsMutex);
        calls.swap(Calls());
    }
    for (auto& call : calls) call();
    return static_cast<int>(calls.size());
}

std::shared_ptr<OkulCalibrateActor>& OkulSession()
{
    static std::shared_ptr<OkulCalibrateActor> session;
    return session;
}

OkulClusterLinks& GetOkulClusterLinks()
{
    static OkulClusterLinks links;
    return links;
}

OkulCameraLinks& GetOkulCameraLinks()
{
    static OkulCameraLinks links;
    return links;
}

void SetOkulProjectorBinding(uint32_t projectorId, const std::string& dataAddress) { Bindings()[projectorId] = dataAddress; }

std::string OkulProjectorBinding(uint32_t projectorId)
{
    const auto it = Bindings().find(projectorId);
    return it == Bindings().end() ? std::string() : it->second;
}

void ClearOkulProjectorBindings() { Bindings().clear(); }

// ---- the cluster's requests -------------------------------------------------------------------------

std::string BuildOkulRequest(uint32_t object, int32_t stage, int32_t args)
{
    std::string out;
    JsonWriter w(out, JsonWriter::CompactStyle());
    w.StartObject();
    w.Key("Object");
    w.Uint(object);
    w.Key("Stage");
    w.Int(stage);
    w.Key("Args");
    w.Int(args);
    w.EndObject();
    out += '\n';
    return out;
}

bool ApplyOkulProjectorRequest(const std::string& payload)
{
    rapidjson::Document doc;
    if (!ParseRequest(payload, doc))
    {
        LogMessage("Vornet", LogLevel_Warning, "Couldn't parse request");
        return false;
    }
    uint32_t object = 0;
    int stage = 0, args = 0;
    if (!ReadRequest(doc, object, stage, args)) return false;
    auto* projector = dynamic_cast<VProjector*>(FindActorByVXId(object));
    if (!projector) return false;
    std::shared_ptr<OkulCalibrateActor>& session = OkulSession();
    switch (stage)
    {
    case OkulRequest_Start:
    case OkulRequest_Stop:
    case OkulRequest_Enable:
    case OkulRequest_Disable:
    case OkulRequest_ShowPattern:
    case OkulRequest_GrayCodes:
    case OkulRequest_DotPatterns:
    case OkulRequest_MarkerPatterns: break;
    default:
        // A reply code, a state or a stray number would take the projector off its picture in
        // a mode nothing ends but a stop: the show goes on as it was.
        LogMessage("Vornet", LogLevel_Warning, "Okul request %d for \"%s\" is not one to carry out", stage,
                   projector->Name.Text());
        return false;
    }
    // A run of this machine holds the session, and its thread walks the groups: a projector of
    // the Primary's run would join that capture, and the Primary's stop would end it.
    if (session && !session->ServesPrimary)
    {
        LogMessage("Vornet", LogLevel_Warning,
                   "Okul request %d for \"%s\" is refused: a calibration run of this machine is in progress", stage,
                   projector->Name.Text());
        return false;
    }
    // A run starts its projectors before it asks them for anything else: a projector showing
    // its show picture takes nothing but a start (or a stop), or a stray request would leave
    // that picture for a calibration output no run ends.
    if (stage != OkulRequest_Start && stage != OkulRequest_Stop && projector->CalibrationMode() == 0)
    {
        LogMessage("Vornet", LogLevel_Warning, "Okul request %d for \"%s\" comes before its start", stage,
                   projector->Name.Text());
        return false;
    }
    switch (stage)
    {
    case OkulRequest_Start:
        if (!session)
        {
            const OkulController* controller = GetOkulController();
            session = std::make_shared<OkulCalibrateActor>(controller ? controller->ProjectorLoop.Value() : 1,
                                                           controller && controller->Virtual.Value());
            session->ServesPrimary = true;
        }
        session->AddProjectorOnly(projector);
        projector->SetCalibrationOutputMode(OkulRequest_Start);
        break;
    case OkulRequest_Stop:
        // The serving machine's session ends with the run; its clients are the Primary's.
        session.reset();
        projector->SetCalibrationOutputMode(OkulRequest_Stop);
        break;
    case OkulRequest_ShowPattern:
        projector->ShowCalibrationPattern(std::max(args, 0));
        break;
    case OkulRequest_DotPatterns:
        // The run's cell size; a sender that names none (-1) leaves this machine's own.
        projector->RequestCalibrationDots(args >= kDotBoxSizeMin && args <= kDotBoxSizeMax ? args : 0);
        break;
    default:
        projector->SetCalibrationOutputMode(stage);
        break;
    }
    return true;
}

bool HandleOkulRequest(const std::string& payload)
{
    rapidjson::Document doc;
    if (!ParseRequest(payload, doc))
    {
        LogMessage("Vornet", LogLevel_Warning, "Couldn't parse Okul request");
        return false;
    }
    uint32_t object = 0;
    int stage = 0, args = 0;
    if (!ReadRequest(doc, object, stage, args)) return false;
    if (!FindActorByVXId(object)) return false;
    if (const std::shared_ptr<OkulCalibrateActor>& session = OkulSession()) session->SetProjectorPattern(object, stage);
    return true;
}

bool EndServedOkulRun(const std::string& why)
{
    std::shared_ptr<OkulCalibrateActor>& session = OkulSession();
    if (!session || !session->ServesPrimary) return false;
    // Let go first: a projector's answer to the stop finds no session to report to a Primary
    // that is not there.
    const std::shared_ptr<OkulCalibrateActor> served = std::move(session);
    session.reset();
    for (const auto& g : served->groups)
        if (g->projector)
            if (auto* p = dynamic_cast<VProjector*>(FindActorByVXId(g->projector->projectorId)))
                p->SetCalibrationOutputMode(OkulRequest_Stop);
    LogMessage("Okul", LogLevel_Warning, "The calibration run served for the Primary ended: %s.", why.c_str());
    return true;
}
