// The frame source over a calibration camera's device node: once per frame step it borrows the
// node's newest grey frame and keeps it as BGRA for the lens calibrator.
#pragma once

#include "calibration/cameras/CameraDeviceOwner.h"
#include "platform/Signal.h"

#include <memory>

class VDeviceNode;
class OkulDeviceItem;

// Handlers that take a camera frame once per frame, run at the start of the lens calibrator's
// per-frame step, before it reads its source (main thread).
Signal<void()>& LensFrameSignal();

class PrimeDeviceOwner : public CameraDeviceOwner
{
public:
    explicit PrimeDeviceOwner(OkulDeviceItem* node);
    // Switches the node on when it is off (refused within a second of its last switch) and
    // takes its frames from then on.
    bool Start() override;
    bool Stop() override;
    // One BGRA copy of a new node frame, only once the last one was taken.
    void OnUpdate();

    OkulDeviceItem* node = nullptr;  // not owned
    int lastFrameCounter = -1;
    ScopedConnection connection;
};

// The source over a node; null when the node is no calibration camera.
std::shared_ptr<CameraDeviceOwner> MakePrimeDeviceOwner(VDeviceNode* node);
