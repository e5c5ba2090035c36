#include "devices/tracking/TrackingRegistration.h"

#include "devices/DeviceMakersImpl.h"

#include <opencv2/core.hpp>
#include "devices/DeviceTypes.h"
#include "devices/tracking/antilatency/AntilatencyReceiverDeviceNode.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/mosys/MoSysReceiverDeviceNode.h"
#include "devices/tracking/natnet/OptiTrackReceiverDeviceNode.h"
#include "devices/tracking/ncam/NcamReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNSenderDeviceNode.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"
#include "devices/tracking/spnet/StagePrecisionReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"
#include "devices/tracking/vive/ViveTrackerDeviceNode.h"
#include "core/util/CvMatSlot.h"
#include "devices/cameras/oak/DepthAICameraReceiverDeviceNode.h"
#include "devices/cameras/realsense/RealSenseReceiverDeviceNode.h"
#include "devices/cameras/sick/SickVisionaryCameraReceiverDeviceNode.h"
#include "devices/cameras/zed/ZEDReceiverDeviceNode.h"
#include "devices/tracking/peopletracker/VXVortrackSensor.h"
#include "devices/tracking/peopletracker/VXVortrackSystem.h"
#include "devices/tracking/zovadaru/VXZovAdaruSystemObject.h"
#include "stage/StageObjectJson.h"
#include "stage/StageInspectorPieces.h"

namespace
{
// A depth camera's newest depth frame, copied and upright, with its change counter. The OAK
// and RealSense cameras keep their rows bottom first (as GL reads them), the ZED and SICK
// cameras top first. The SICK camera's session thread replaces its frame, so it is read under
// the device's lock; the others change their frames on the main thread, where this runs.
// The device's newest depth frame as its slot holds it, and whether its rows run bottom first.
bool VortrackDepthSlot(VDeviceNode& device, CvMatSlot& slot, bool& bottomFirst)
{
    bottomFirst = false;
    if (auto* oak = dynamic_cast<DepthAICameraReceiverDeviceNode*>(&device))
        slot = oak->FrameSlot(), bottomFirst = true;
    else if (auto* realSense = dynamic_cast<RealSenseReceiverDeviceNode*>(&device))
        slot = realSense->DepthImage(), bottomFirst = true;
    else if (auto* zed = dynamic_cast<ZEDReceiverDeviceNode*>(&device))
        slot = zed->DepthImage();
    else if (auto* sick = dynamic_cast<SickVisionaryCameraReceiverDeviceNode*>(&device))
        slot = sick->LatestFrame();
    else
        return false;
    return !slot.IsEmpty();
}

bool VortrackDepthFrame(VDeviceNode& device, cv::Mat& upright, int32_t& counter)
{
    CvMatSlot slot;
    bool bottomFirst = false;
    if (!VortrackDepthSlot(device, slot, bottomFirst)) return false;
    if (bottomFirst)
        cv::flip(slot.GetImage(), upright, 0);
    else
        upright = slot.GetImage().clone();
    counter = slot.GetChangeCounter();
    return true;
}
}  // namespace

void RegisterTrackingDeviceMakers()
{
    RegisterDeviceMaker(DeviceType_StypeReceiver, &MakeDevice<StypeReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_FreeDReceiver, &MakeDevice<FreeDReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_MoSysReceiver, &MakeDevice<MoSysReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_PsnReceiver, &MakeDevice<PSNReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_PsnSender, &MakeDevice<PSNSenderDeviceNode>);
    RegisterDeviceMaker(DeviceType_RttrpReceiver, &MakeDevice<RTTrPReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_ViveTracker, &MakeDevice<ViveTrackerDeviceNode>);
    RegisterDeviceMaker(DeviceType_AntilatencyReceiver, &MakeDevice<AntilatencyReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_OptiTrackReceiver, &MakeDevice<OptiTrackReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_NcamReceiver, &MakeDevice<NcamReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_StagePrecisionReceiver, &MakeDevice<StagePrecisionReceiverDeviceNode>);
    // The ZovAdaru systems of a project are made from their saved form.
    RegisterStageObjectClass<VXZovAdaruSystemObject>(ViewportActorType_ZovAdaruSystem);
    // And the people tracker's sensors and systems.
    RegisterStageObjectClass<VXVortrackSensor>(ViewportActorType_VortrackSensor);
    RegisterStageObjectClass<VXVortrackSystem>(ViewportActorType_VortrackSystem);
    RegisterFollowerPointUndo();

    // The tracker-follow section lists the tracking devices by name.
    TrackerDeviceHooks& hooks = GetTrackerDeviceHooks();
    hooks.name = [](VDeviceNode& device) { return device.NameText(); };
    hooks.type = [](VDeviceNode& device) { return device.DeviceType(); };
    // The tracker-follow solve reads a BlackTrax trackable's LEDs by the trackable's name; a
    // closed receiver still holds its last packet, which is no current data.
    hooks.trackableLeds = [](VDeviceNode& device, const std::string& name, std::vector<TrackerLedReading>& out) {
        auto* receiver = dynamic_cast<RTTrPReceiverDeviceNode*>(&device);
        const RTTrPTrackableRecord* t = receiver && receiver->IsOpened() ? receiver->FindTrackable(name) : nullptr;
        if (!t || !(t->HasLeds() || t->flags[RTTrPFlag_Position] || t->HasRotation())) return false;
        out.clear();
        for (const RTTrPLedRecord& led : t->leds) out.push_back({led.index, led.position});
        return true;
    };
    hooks.hasTrackableData = [](VDeviceNode& device) {
        auto* receiver = dynamic_cast<RTTrPReceiverDeviceNode*>(&device);
        return receiver && receiver->IsOpened() && receiver->CurrentPacket() != nullptr;
    };
    // And every other point by the position its receiver gives for the point's marker name.
    hooks.positionByName = [](VDeviceNode& device, const std::string& tracker, glm::vec3& out) {
        auto* receiver = dynamic_cast<VReceiverTrackerDeviceNode*>(&device);
        return receiver && receiver->GetTrackerPositionByName(tracker, out);
    };
    // A camera tracker's pose is its position and this turn (the follow places the points on
    // the camera by both).
    hooks.orientationByName = [](VDeviceNode& device, const std::string& tracker, glm::vec3& out) {
        auto* receiver = dynamic_cast<VReceiverTrackerDeviceNode*>(&device);
        return receiver && receiver->GetTrackerOrientationByName(tracker, out);
    };
    hooks.running = [](VDeviceNode& device) { return device.IsRunning(); };

    // The Vortrack sensors read the depth cameras' newest depth frame, their depth range and
    // their invert setting. Each cycle gets a copy of its own, upright (row 0 at the top), so
    // the tracker's worker never shares an image the device overwrites.
    VortrackSourceHooks& vortrack = GetVortrackSourceHooks();
    vortrack.feed = [](VDeviceNode& device) -> std::shared_ptr<VortrackDepthFeed> {
        cv::Mat upright;
        int32_t counter = 0;
        if (!VortrackDepthFrame(device, upright, counter)) return nullptr;
        auto feed = std::make_shared<VortrackDepthFeed>();
        feed->Publish(std::move(upright), counter);
        return feed;
    };
    vortrack.counter = [](VDeviceNode& device, int32_t& counter) {
        CvMatSlot slot;
        bool bottomFirst = false;
        if (!VortrackDepthSlot(device, slot, bottomFirst)) return false;
        counter = slot.GetChangeCounter();
        return true;
    };
    vortrack.depthRange = [](VDeviceNode& device, float& nearMetres, float& farMetres) {
        if (auto* oak = dynamic_cast<DepthAICameraReceiverDeviceNode*>(&device))
        {
            nearMetres = float(oak->DepthRange.Value().x) * 0.001f;
            farMetres = float(oak->DepthRange.Value().y) * 0.001f;
            return true;
        }
        if (auto* zed = dynamic_cast<ZEDReceiverDeviceNode*>(&device))
        {
            nearMetres = zed->DistanceMin.Value();
            farMetres = zed->DistanceMax.Value();
            return true;
        }
        if (auto* realSense = dynamic_cast<RealSenseReceiverDeviceNode*>(&device))
        {
            nearMetres = realSense->StereoMinDistance.Value();
            farMetres = realSense->StereoMaxDistance.Value();
            return true;
        }
        if (auto* sick = dynamic_cast<SickVisionaryCameraReceiverDeviceNode*>(&device))
        {
            nearMetres = float(sick->RangeMin.Value()) * 0.001f;
            farMetres = float(sick->RangeMax.Value()) * 0.001f;
            return true;
        }
        return false;
    };
    // A RealSense camera has no invert setting: it answers false like a camera of another kind.
    vortrack.inverted = [](VDeviceNode& device, bool& inverted) {
        if (auto* oak = dynamic_cast<DepthAICameraReceiverDeviceNode*>(&device))
            inverted = oak->Invert.Value();
        else if (auto* zed = dynamic_cast<ZEDReceiverDeviceNode*>(&device))
            inverted = zed->Invert.Value();
        else if (auto* sick = dynamic_cast<SickVisionaryCameraReceiverDeviceNode*>(&device))
            inverted = sick->Invert.Value();
        else
            return false;
        return true;
    };
}

void UnregisterTrackingDevices()
{
    GetTrackerDeviceHooks() = {};
    GetVortrackSourceHooks() = {};
    UnregisterStageObjectMaker(ViewportActorType_ZovAdaruSystem);
    UnregisterStageObjectMaker(ViewportActorType_VortrackSensor);
    UnregisterStageObjectMaker(ViewportActorType_VortrackSystem);
    UnregisterFollowerPointUndo();
}
