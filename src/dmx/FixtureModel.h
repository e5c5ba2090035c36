// A pixel fixture's model: its panel, where each pixel sits, the order in which the pixels take
// DMX channels and how many channels each pixel takes. Each model lives in a fixture file of its
// own (FixtureFile.h) and is known by its template name, the file's stem.
#pragma once

#include "core/object/vocabulary/DeviceLabelTables.h"  // DMXPixelCalcMethod_ and its names

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

enum FixtureShape : int32_t
{
    FixtureShape_Grid = 0,
    FixtureShape_Circle = 1,
    FixtureShape_Custom = 2,
};

enum FixturePixelType : int32_t
{
    FixturePixelType_RGB = 0,
    FixturePixelType_RGBW = 1,
    FixturePixelType_BGR = 2,
    FixturePixelType_BGRW = 3,
    FixturePixelType_W = 4,
    FixturePixelType_CUSTOM = 5,
};

// The fixture editor's connection state; only the editor changes it.
enum FixtureConnectState : int32_t
{
    FixtureConnect_Connecting = 0,
    FixtureConnect_Stopped = 1,
    FixtureConnect_Nothing = 3,
    FixtureConnect_All = 4,
};

struct FixturePixel
{
    bool connected = false;  // in the DMX order
    float x = 0.0f;          // panel widths: -0.5 left edge .. 0.5 right edge
    float y = 0.0f;          // panel heights: -0.5 top edge .. 0.5 bottom edge
    float radius = 5.0f;     // the dot on the editor's canvas, in screen pixels
    int32_t id = 0;          // attribute "i" of the file; the editor keeps it equal to the index
    int32_t orderIndex = -1; // position in the DMX order, -1 when not connected
};

// A number no other model of this run has: a copy gets its own and an assignment keeps the
// target's. Holders that keep a model's address across frames (the fixture editor) check it, so
// that a model made later where a released one lay is not taken for that one.
struct FixtureModelIdentity
{
    uint64_t value = Next();
    FixtureModelIdentity() = default;
    FixtureModelIdentity(const FixtureModelIdentity&) : value(Next()) {}
    FixtureModelIdentity& operator=(const FixtureModelIdentity&) { return *this; }

private:
    static uint64_t Next()
    {
        static std::atomic<uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
};

struct FixtureModel
{
    bool stored = false;  // read from, or written to, a fixture file
    std::string manufacturerName;
    std::string productName;
    std::string notes;
    std::string dateOfCreation;  // kept as text
    FixtureShape shape = FixtureShape_Grid;
    int32_t rows = 0;     // rows of a grid, rings of a circle
    int32_t columns = 0;  // columns of a grid, pixels per ring of a circle
    std::string objectReference;  // read and written unchanged
    float width = 100.0f;   // centimetres
    float height = 100.0f;  // centimetres
    FixturePixelType pixelType = FixturePixelType_RGB;
    int32_t numberOfBytes = 3;        // channels of a CUSTOM pixel: the custom order's length
    std::string customOrder = "RGB";  // one of R, G, B, W, A, Y per channel of a CUSTOM pixel
    DMXPixelCalcMethod_ whiteMethod = DMXPixelCalcMethod_Luminance;
    std::string filePath;      // UTF-8
    std::string templateName;  // the file name without its extension
    std::vector<FixturePixel> pixels;
    std::vector<int32_t> dmxOrder;  // entry k names the pixel whose channels come k-th
    FixtureConnectState connectState = FixtureConnect_Nothing;
    FixtureModelIdentity identity;

    // 1 for W, 3 for RGB and BGR, 4 for RGBW and BGRW, the number of bytes for CUSTOM, else 0.
    int GetBytesPerPixel() const;
    // Only connected pixels take channels.
    int GetChannelCount() const;
    // The whole path becomes the file path, the file name up to its last dot the template name.
    void SetFilePath(const std::filesystem::path& path);
    std::filesystem::path FilePath() const { return std::filesystem::path(filePath); }
};

// The texts of the file and the editor; nullptr for a value outside the enumeration.
const char* FixtureShapeText(FixtureShape shape);        // "grid", "circle", "custom"
const char* FixturePixelTypeText(FixturePixelType type); // "RGB" ... "CUSTOM"

// The white methods, in value order, are DMXPixelCalcMethodTable.
inline constexpr int kPixelCalcMethodCount = static_cast<int>(std::tuple_size_v<decltype(DMXPixelCalcMethodTable)>);

// A 4 x 4 RGB grid of unconnected pixels dated now; the caller owns it.
FixtureModel* CreateBlankFixtureModel();
