// Feeds arbitrary text to a camera device's mask keys, as a damaged or hand-edited project
// would hold them, then masks frames of two sizes with whatever the device kept. Nothing may
// crash, and no kept vertex may be NaN.
#include "devices/cameras/CVDevice.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "devices/DeviceTypes.h"

#include <opencv2/core.hpp>
#include <rapidjson/document.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
class MaskedCamera : public CVDevice
{
public:
    MaskedCamera(uint32_t id, const glm::vec2& position) : CVDevice(id, DeviceType_DepthAiReceiver, position) {}
};

MaskedCamera* Camera()
{
    static MaskedCamera* camera = [] {
        ReleaseAllObjects();
        CreateGlobalObject();
        return CreateObjectWithNewId<MaskedCamera>(glm::vec2(0.0f));
    }();
    return camera;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MaskedCamera* camera = Camera();
    camera->MaskNodes.items = DefaultCvMaskNodes();
    const std::string text(reinterpret_cast<const char*>(data), size);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    if (doc.HasParseError()) return 0;
    camera->ReadDeviceJson(doc);
    for (const glm::vec2& p : camera->MaskNodes.items)
        if (std::isnan(p.x) || std::isnan(p.y)) std::abort();
    for (const cv::Size& s : {cv::Size(16, 16), cv::Size(16, 16), cv::Size(7, 5)})
    {
        auto frame = std::make_shared<cv::Mat>(s, CV_8UC1, cv::Scalar(200));
        camera->ApplyMask(frame);
        if (frame->size() != s) std::abort();
    }
    return 0;
}
