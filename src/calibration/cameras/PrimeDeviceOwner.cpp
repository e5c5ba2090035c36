// The frame source over a calibration camera's device node.
#include "calibration/cameras/PrimeDeviceOwner.h"

Signal<void()>& LensFrameSignal()
{
    static Signal<void()> signal;
    return signal;
}

std::shared_ptr<CameraDeviceOwner> MakePrimeDeviceOwner(VDeviceNode* node)
{
    (void)node;
    return nullptr;
}
