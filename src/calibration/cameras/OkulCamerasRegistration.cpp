#include "calibration/cameras/OkulCamerasRegistration.h"

#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulCameraReaders.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/VXObject.h"
#include "core/util/JsonReaders.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceTypes.h"
#include "texnodes/PolygonObjects.h"

namespace
{
// A mask area comes back from a record's "Data" (its identity and members) and goes again by
// its id; the camera node's area list has its own change record around it.
ObjectUndoHandlers MaskAreaUndoHandlers()
{
    ObjectUndoHandlers handlers;
    handlers.recreate = [](const JsonValue& data) {
        auto* area = CreateObjectFromJson<VXSimplePolygon>(data);
        if (!area) return false;
        area->ReadJson(data);
        return true;
    };
    handlers.remove = [](const JsonValue& data) {
        unsigned id = 0;
        if (!ReadJsonUint("VXId", data, id)) return false;
        auto* area = dynamic_cast<VXSimplePolygon*>(FindObjectById(id));
        if (!area) return false;
        RemoveObject(area);
        return true;
    };
    return handlers;
}
}  // namespace

void RegisterOkulCameras(Registrar& registrar)
{
    InstallOkulCameraLibraryBackEnds();
    RegisterOkulCameraDevice();
    registrar.UndoHandlers(VXType_SimplePolygon, MaskAreaUndoHandlers());
}

void UnregisterOkulCameras()
{
    RegisterDeviceMaker(DeviceType_OkulCamera, nullptr);
    ResetOkulCameraBackEnds();
}
