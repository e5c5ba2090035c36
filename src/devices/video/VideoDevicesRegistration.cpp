#include "devices/video/VideoDevicesRegistration.h"

#include "core/wiring/ProgramSteps.h"
#include "core/wiring/Registrar.h"
#include "core/util/JsonWriter.h"

#include <rapidjson/document.h>
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/ndi/NdiRegistration.h"
#include "devices/video/LatencyMeasurement.h"
#include "ui/WindowRegistryTable.h"

namespace
{
// The latency tool's record goes with the project: the reset clears it at both its steps.
constexpr int kResetLatencyTool = 6;
constexpr int kResetLatencyToolAgain = 35;
constexpr int kLatencyWindow = 31;  // "XR"
}  // namespace

void RegisterVideoDevices(Registrar& registrar)
{
    // The video devices of the Devices window, one maker each.
    RegisterNdiDeviceMakers();

    // The frame waits for the genlock board's next frame here; with no board chosen as the
    // genlock source the frame runs on at once.
    registrar.Update(UpdateRow::GenlockWait, [] {});

    // The latency tool: its record, its step every frame (window open or not), the "XR"
    // window and project section, and what it lets go of.
    registrar.Controller(ControllerRow::LatencyRecord, [] { GetLatencyMeasurement(); });
    registrar.Update(UpdateRow::LatencyMeasurement, [] { GetLatencyMeasurement().Update(); });
    registrar.WindowBody(kLatencyWindow, DrawLatencyMeasurementWindow);
    registrar.Section(
        "XR", [](const rapidjson::Value& value) { GetLatencyMeasurement().ReadJson(value); },
        [](JsonWriter& writer, bool) { GetLatencyMeasurement().WriteJson(writer); });
    registrar.Reset(kResetLatencyTool, [] { GetLatencyMeasurement().Reset(); });
    registrar.Reset(kResetLatencyToolAgain, [] { GetLatencyMeasurement().Reset(); });
    registrar.Removal(RemovalStep::LatencyTool,
                      [](const RemovalPayload& payload) { GetLatencyMeasurement().OnObjectRemoved(payload); });
}

void UnregisterVideoDevices() {}
