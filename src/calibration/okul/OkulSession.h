// The session of one Okul run: groups of one projector and the Okul cameras that see it, each
// party held by a client. A projector client asks its projector, on this machine or through
// the cluster's "Okul" request on the machine the projector is bound to, to switch, blank,
// prepare or show its calibration output, and waits for the projector's report (state 6). A
// camera client holds an Okul camera and the mask of its usable picture. The capture and the
// calibration worker step through the session's operations from their threads; each client
// state is an atomic value with one writer per transition.
#pragma once

#include <glm/vec2.hpp>
#include <opencv2/core.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MachineEntry;
class ViewportActor;
class VProjector;

// Projector request codes ("Stage" of a request) and the reply.
enum OkulRequestCode : int32_t
{
    OkulRequest_Start = 2,
    OkulRequest_Stop = 3,
    OkulRequest_Enable = 4,
    OkulRequest_Disable = 5,
    OkulRequest_Done = 6,
    OkulRequest_Pending = 7,
    OkulRequest_ShowPattern = 8,
    OkulRequest_GrayCodes = 9,
    OkulRequest_DotPatterns = 10,
    OkulRequest_MarkerPatterns = 11,
};

class VOkulNetworkClient
{
public:
    virtual ~VOkulNetworkClient() = default;
    virtual void Start(bool virtualMode) = 0;
    virtual void Stop() = 0;
    virtual bool IsReady() const = 0;
};

class VOkulProjectorClient : public VOkulNetworkClient
{
public:
    // Main thread: what the run's threads read of the projector is taken here, so that they
    // never reach into the projector itself.
    explicit VOkulProjectorClient(VProjector* projector);
    void Start(bool virtualMode) override;
    void Stop() override;
    bool IsReady() const override { return requestState.load() == OkulRequest_Done; }
    void RequestGrayCodes();
    // The projector makes its dot patterns (the Okul v2 capture).
    // The run's dot cell size goes with the request, so that the projector's machine makes the
    // dots the run counts and decodes.
    void RequestDotPatterns(int32_t dotBoxSize);
    void DisableOutput();
    void EnableOutput();
    // The projector is driven here: virtual clients always, others when the projector's
    // machine selection picks this machine.
    bool ActsLocally() const;

    bool virtualMode = false;
    std::atomic<int32_t> requestState{0};
    VProjector* projector = nullptr;  // not owned; main thread only
    uint32_t projectorId = 0;
    std::string name;
    glm::ivec2 resolution{0, 0};
    bool local = true;
};

class VOkulCameraClient : public VOkulNetworkClient
{
public:
    explicit VOkulCameraClient(ViewportActor* camera) : camera(camera) {}
    void Start(bool virtualMode) override;
    void Stop() override;
    bool IsReady() const override;
    // Asks the camera for one frame (a render in Virtual mode).
    void RequestFrame(bool virtualMode);

    ViewportActor* camera = nullptr;  // not owned
    cv::Mat mask;                     // 8-bit, 255 where the picture may be used
};

struct OkulGroup
{
    std::unique_ptr<VOkulProjectorClient> projector;
    std::vector<std::unique_ptr<VOkulCameraClient>> cameras;
};

class OkulCalibrateActor
{
public:
    OkulCalibrateActor(int32_t projectorLoop, bool virtualMode) : ProjectorLoop(projectorLoop), Virtual(virtualMode) {}

    // False when the list is empty or the projector has a group already, and with an error
    // line for a projector with the id 0 (requests go by id).
    bool AddGroup(VProjector* projector, const std::vector<ViewportActor*>& cameras);
    // A group without cameras (a machine that only serves a projector for another); null for
    // no projector or one with the id 0.
    VOkulProjectorClient* AddProjectorOnly(VProjector* projector);
    // In Virtual mode the viewport objects switch to calibration rendering with the start and
    // back with the stop.
    void StartClients();
    void StopClients();
    // An object that leaves the stage during a run, once the run's threads have ended: its
    // clients are stopped while it still exists and then let go of it, so that the run's
    // clean-up never reaches it. True when the session used it.
    bool Forget(const ViewportActor& object);
    bool Uses(const ViewportActor& object) const;
    void SetCalibrationRendering(bool on);
    // Asks the objects in calibration rendering to draw anew (after a new pattern); the check
    // returned is true once each has. Asked and polled on the main thread, by id, one poll a
    // frame; an object removed meanwhile counts as drawn. Any thread.
    std::function<bool()> RefreshViewportObjects() const;
    bool CollectViewportObjects();
    std::vector<VOkulCameraClient*> GetCameraClients() const;
    bool AllPartiesConnected() const;
    // The projector's client takes the state; false for a projector without a client. On a
    // machine that is not the Primary, a session that serves the Primary's run also sends the
    // state to the Primary.
    bool SetProjectorPattern(uint32_t projectorId, int32_t state);
    bool AllGroupsReady();
    void EnableProjectors(VOkulProjectorClient* client);
    // 0 asked, 2 no current projector client.
    int ShowPattern(int index);
    // 0 done, 1 no frame, 2 no current camera client.
    int GetCameraFrame(cv::Mat& image);
    void SelectGroup(int group);
    void ClearCurrent();
    VOkulProjectorClient* FindProjectorClient(uint32_t projectorId) const;

    OkulGroup* currentGroup = nullptr;
    int32_t currentPattern = -1;
    // Set by the capture's worker as it moves from group to group; others may look at it
    // while the worker runs.
    std::atomic<VOkulProjectorClient*> currentProjector{nullptr};
    VOkulCameraClient* currentCamera = nullptr;
    std::vector<std::unique_ptr<OkulGroup>> groups;
    std::vector<ViewportActor*> viewportObjects;
    // The objects switched to calibration rendering (VXIds); empty while none is.
    std::vector<uint32_t> renderingIds;
    int32_t ProjectorLoop = 1;
    bool Virtual = false;
    // Made by the Primary's start request for the projectors this machine shows for its run;
    // false for a run of this machine (an Okul grab or calibration, an Okul v2 flow).
    bool ServesPrimary = false;
};

// Work for the main thread: run at once there, else queued and run by the controller's next
// frame step, in order (projectors and the cluster are driven on the main thread only).
void OkulMainThreadCall(std::function<void()> call);
int RunOkulMainThreadCalls();
// The thread that counts as the main thread (the one that created the controller).
void SetOkulMainThread();

// The machine's one session (empty between runs). Main thread only replaces it.
std::shared_ptr<OkulCalibrateActor>& OkulSession();

// What the session needs of the cluster: the machine a projector is bound to for the run, the
// request to that machine and the report to the Primary. Bound by the registration; unbound,
// every projector is driven on this machine.
struct OkulClusterLinks
{
    std::function<bool(const MachineEntry& machine, const std::string& payload)> sendToMachine;
    std::function<bool(const std::string& payload)> sendToPrimary;
    // This machine's role is Primary (no cluster: true).
    std::function<bool()> isPrimary;
};
OkulClusterLinks& GetOkulClusterLinks();

// The machine a projector was bound to by the last start check (its output's host), by data
// address; empty: none.
void SetOkulProjectorBinding(uint32_t projectorId, const std::string& dataAddress);
std::string OkulProjectorBinding(uint32_t projectorId);
void ClearOkulProjectorBindings();

// {"Object": object, "Stage": stage, "Args": args} and a line feed.
std::string BuildOkulRequest(uint32_t object, int32_t stage, int32_t args);
// A request of the Primary on another machine; false when it is malformed or names no
// projector.
bool ApplyOkulProjectorRequest(const std::string& payload);
// A machine's report on the Primary; false when malformed or naming no stage object.
bool HandleOkulRequest(const std::string& payload);
// The Primary whose run this machine serves is gone: its projectors leave their calibration
// output for the picture they showed before, and the session goes, so that this machine's own
// runs may start again. why goes into the log line. False when no such run was being served.
// Main thread.
bool EndServedOkulRun(const std::string& why);
