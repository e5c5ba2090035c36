// The exports of a Notch block library, in the order the host resolves them, and the table of
// their addresses. No export is required at resolution; each call stops where one it needs is
// missing.
#pragma once

#include "platform/sdk/notch/NotchBlockInterface.h"

#include <array>
#include <cstddef>

enum class NotchExport : int
{
    Create, Release,
    InitRenderDeviceD3D11,
    LoadDFX, InitialiseDFX,
    // Resolved, not called.
    ReleaseDFXInstance, DeactivateDFX, GetCurrentDocumentHandle, ResetState, GetCurrentLayerGUID,
    GetLayerIndexByGUID, GetLayerDuration, GetBlockDuration, SetUnicodePropertyValueById,
    SetUnicodePropertyValueByIndex, GetVersion, GetVRAMUsage, GetUnicodeStringPropertyValueByIndex,
    GetLayerWorkingColourSpace, SetInputOutputColourSpace, IsLayersAsSeparateEffectsEnabled, GetCredits,
    PurgeVRAMPool,
    SetCurrentDocumentHandle,
    SetTime, RenderFrameToRenderTarget, HasExposedPropertiesChanged,
    // Layers and exposed properties.
    GetLayerGUID, IsPropertyActiveInLayer,
    GetNumProperties, GetPropertyUniqueIdByIndex, GetPropertyNameById, GetPropertyGroupNameById,
    GetPropertyTypeById, GetPropertyEnumsById, GetPropertyValueById, GetPropertyRangeById,
    GetPropertyDMXOffset, GetPropertyDMX16Bit, GetPropertyReadable, GetUnicodeStringPropertyValueById,
    GetPropertyArrayElementCount, GetFloatArrayPropertyValueById,
    SetPropertyValueById, SetFloatPropertyValueByIndex, SetFloatPropertyValueById,
    SetFloatArrayPropertyValueByIndex, SetFloatArrayPropertyValueById, SetPropertyDX11TextureSRVValueById,
    GetProjectWorkingColourSpace,
    SetLogCallbackC,
    Count
};

constexpr std::size_t kNotchExportCount = static_cast<std::size_t>(NotchExport::Count);

// The exported symbol name ("DemolitionCreate").
const char* NotchExportName(NotchExport which);

struct NotchExportTable
{
    std::array<void*, kNotchExportCount> address{};

    bool Has(NotchExport which) const { return address[static_cast<std::size_t>(which)] != nullptr; }
    // The export as its function type; null when the library lacks it.
    template <typename Fn>
    Fn Get(NotchExport which) const
    {
        return reinterpret_cast<Fn>(address[static_cast<std::size_t>(which)]);
    }
};
