#include "calibration/cameras/OkulCameraReaders.h"

std::shared_ptr<OkulReader> MakeOkulReaderOfKind(OkulCameraKind kind)
{
    (void)kind;
    return nullptr;
}
