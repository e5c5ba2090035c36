#include "platform/sdk/notch/NotchExports.h"

namespace
{
// Laid out like NotchExport, one name per value.
constexpr const char* kNames[] = {
    "DemolitionCreate", "DemolitionRelease",
    "DemolitionInitRenderDeviceD3D11",
    "DemolitionLoadDFX", "DemolitionInitialiseDFX",
    "DemolitionReleaseDFXInstance", "DemolitionDeactivateDFX", "DemolitionGetCurrentDocumentHandle",
    "DemolitionResetState", "DemolitionGetCurrentLayerGUID", "DemolitionGetLayerIndexByGUID",
    "DemolitionGetLayerDuration", "DemolitionGetBlockDuration", "DemolitionSetUnicodePropertyValueById",
    "DemolitionSetUnicodePropertyValueByIndex", "DemolitionGetVersion", "DemolitionGetVRAMUsage",
    "DemolitionGetUnicodeStringPropertyValueByIndex", "DemolitionGetLayerWorkingColourSpace",
    "DemolitionSetInputOutputColourSpace", "DemolitionIsLayersAsSeparateEffectsEnabled", "DemolitionGetCredits",
    "DemolitionPurgeVRAMPool",
    "DemolitionSetCurrentDocumentHandle",
    "DemolitionSetTime", "DemolitionRenderFrameToRenderTarget", "DemolitionHasExposedPropertiesChanged",
    "DemolitionGetLayerGUID", "DemolitionIsPropertyActiveInLayer",
    "DemolitionGetNumProperties", "DemolitionGetPropertyUniqueIdByIndex", "DemolitionGetPropertyNameById",
    "DemolitionGetPropertyGroupNameById", "DemolitionGetPropertyTypeById", "DemolitionGetPropertyEnumsById",
    "DemolitionGetPropertyValueById", "DemolitionGetPropertyRangeById", "DemolitionGetPropertyDMXOffset",
    "DemolitionGetPropertyDMX16Bit", "DemolitionGetPropertyReadable", "DemolitionGetUnicodeStringPropertyValueById",
    "DemolitionGetPropertyArrayElementCount", "DemolitionGetFloatArrayPropertyValueById",
    "DemolitionSetPropertyValueById", "DemolitionSetFloatPropertyValueByIndex", "DemolitionSetFloatPropertyValueById",
    "DemolitionSetFloatArrayPropertyValueByIndex", "DemolitionSetFloatArrayPropertyValueById",
    "DemolitionSetPropertyDX11TextureSRVValueById",
    "DemolitionGetProjectWorkingColourSpace",
    "DemolitionSetLogCallbackC",
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kNotchExportCount);
}

const char* NotchExportName(NotchExport which)
{
    const auto i = static_cast<std::size_t>(which);
    return i < kNotchExportCount ? kNames[i] : "";
}
