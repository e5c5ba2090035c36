#include "app/cameras/CameraReadBindings.h"

#include "calibration/cameras/prime/PrimeCameraDeviceNode.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "core/util/CvMatSlot.h"
#include "devices/cameras/CameraImageLinks.h"
#include "devices/cameras/oak/DepthAICameraReceiverDeviceNode.h"
#include "devices/cameras/realsense/RealSenseReceiverDeviceNode.h"
#include "devices/cameras/zed/ZEDReceiverDeviceNode.h"
#include "graph/pins/StageReferencePins.h"
#include "logicdata/ObjectDataDeviceLinks.h"

#include <opencv2/core.hpp>

#include <algorithm>

namespace
{
// The holder of a stream of the depth cameras; a ZED and a RealSense camera show their depth
// picture first, an OAK camera has its one picture.
const CvMatSlot* CameraSlot(VDeviceNode& device, CameraStream stream)
{
    if (auto* oak = dynamic_cast<DepthAICameraReceiverDeviceNode*>(&device))
        return stream == CameraStream_Depth ? &oak->FrameSlot() : nullptr;
    if (auto* zed = dynamic_cast<ZEDReceiverDeviceNode*>(&device))
        return stream == CameraStream_Depth ? &zed->DepthImage() : &zed->ColourImage();
    if (auto* realSense = dynamic_cast<RealSenseReceiverDeviceNode*>(&device))
        return stream == CameraStream_Depth ? &realSense->DepthImage() : &realSense->ColorImage();
    return nullptr;
}

// A camera's latest picture and its counter: a depth camera's main image holder, or the frame
// a Prime camera took last with its mask applied (its frame number kept to 0..255): what the
// mask hides reaches no pin.
bool CameraPicture(VDeviceNode* device, cv::Mat& image, int32_t& counter)
{
    if (!device) return false;
    if (const CvMatSlot* slot = CameraSlot(*device, CameraStream_Depth))
    {
        image = slot->GetImage();
        counter = slot->GetChangeCounter();
        return true;
    }
    if (auto* prime = dynamic_cast<PrimeCameraReceiverDeviceNode*>(device))
    {
        image = prime->Frame;
        counter = prime->GetFrameCounter() & 0xff;
        return true;
    }
    return false;
}

bool PrimeVideoType(VDeviceNode& device, int32_t& mode)
{
    auto* prime = dynamic_cast<PrimeCameraReceiverDeviceNode*>(&device);
    if (!prime) return false;
    mode = prime->VideoType.Value();
    return true;
}

bool FindPrimeMarker(VDeviceNode& device, int32_t label, glm::vec2& out)
{
    auto* prime = dynamic_cast<PrimeCameraReceiverDeviceNode*>(&device);
    return prime && prime->FindMarker(label, out);
}

// Set data's camera settings, each change told to the camera as an edit in its inspector is.
bool WritePrimeParams(VDeviceNode& device, const PrimeCameraParams& params)
{
    auto* prime = dynamic_cast<PrimeCameraReceiverDeviceNode*>(&device);
    if (!prime) return false;
    using P = PrimeCameraReceiverDeviceNode;
    const auto apply = [&](auto& property, auto value, uint32_t id) {
        if (property.Value() == value) return;
        property.SetSilently(value);
        prime->OnPropertyChanged(static_cast<int>(id));
    };
    apply(prime->Led, params.led, P::Prop_Led);
    apply(prime->IrFilter, params.irFilter, P::Prop_IrFilter);
    // A wired mode or exposure may be any integer: it is held to what the camera's panel
    // offers, as a project's stored settings are, so the camera is never given a mode past its
    // "Mode" entries or an exposure it has not.
    apply(prime->VideoType, std::clamp(params.mode, 0, OptiTrackVideoModeDeviceChoices - 1), P::Prop_VideoType);
    apply(prime->Exposure, std::clamp(params.exposure, 0, 32767), P::Prop_Exposure);
    apply(prime->Gain, static_cast<PrimeVideoGainType_>(std::clamp(params.gain, 0, 7)), P::Prop_Gain);
    return true;
}
}  // namespace

void BindCameraReadLinks()
{
    CameraImageLinks& links = GetCameraImageLinks();
    links.imageSlot = &CameraSlot;
    links.primeVideoType = &PrimeVideoType;
    links.findPrimeMarker = &FindPrimeMarker;
    GetStagePinLinks().deviceImage = &CameraPicture;
    GetObjectDataDeviceLinks().writePrimeCameraParams = &WritePrimeParams;
}

void UnbindCameraReadLinks()
{
    GetCameraImageLinks() = CameraImageLinks();
    GetStagePinLinks().deviceImage = nullptr;
    GetObjectDataDeviceLinks().writePrimeCameraParams = nullptr;
}
