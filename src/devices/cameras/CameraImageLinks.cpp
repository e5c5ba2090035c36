#include "devices/cameras/CameraImageLinks.h"

CameraImageLinks& GetCameraImageLinks()
{
    static CameraImageLinks links;
    return links;
}
