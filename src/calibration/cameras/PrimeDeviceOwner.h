// The frame source over a calibration camera's device node: it borrows the node's newest grey
// frame once per frame step and keeps it as BGRA for the lens calibrator.
#pragma once

#include "calibration/cameras/CameraDeviceOwner.h"
#include "platform/app/Signal.h"

#include <memory>

class VDeviceNode;
class OkulDeviceItem;

// Handlers that take a camera frame once per frame, run at the start of the lens calibrator's
// per-frame step, before it reads its source.
Signal<void()>& LensFrameSignal();

// The source over a node; null when the node is no calibration camera.
std::shared_ptr<CameraDeviceOwner> MakePrimeDeviceOwner(VDeviceNode* node);
