// Grades a texture through a colour look-up table: a 3D table read from a ".cube" or ".3dl"
// file whose path the node keeps, or a 2D table image (blue slices laid out as cells) on the
// "LUT" pin, which wins over the file while it carries a picture.
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"
#include "render/shaders/GlTexture.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class FileDialogRequester;
class VTextureInput;
class VTextureOutput;
struct LutTable;

inline constexpr int kTextureLutNodeType = 135;
inline constexpr int kTextureLutPathPropertyId = 220;

class VTextureLUTNode : public VLayerNode
{
public:
    VTextureLUTNode(uint32_t id, const glm::vec2& position);
    ~VTextureLUTNode() override;

    void Update(VLayerNode* loopSource) override;
    // Loads the file while no table is held, and reports how that went.
    void RefreshStatus() override;
    void OnPropertyChanged(int propertyId) override;
    void UpdateVramUsage() override;
    void DrawSettings() override;
    // "Browse", "Show in Explorer", "Generate LUT", then the preview.
    void DrawNodeUi() override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    std::vector<std::string> GetReferencedFiles() override;
    NodeTextureRef GetPreviewTexture() const;

    // Drops the framebuffer and the held table; the next refresh reads the file again.
    void Release();
    // Reads the file at the path into the held table; true when a table is held afterwards.
    bool LoadFile(const std::filesystem::path& path);
    // Makes the held table from a read file; false when GL refuses a texture of its size.
    bool HoldTable(const LutTable& table, bool cube);
    // The stored path as a project file, else by its bare name, else beside the project.
    std::filesystem::path ResolvedPath() const;
    // The button's dialog; the chosen file becomes the path with an undo record.
    void Browse();
    void OnFileChosen(const std::vector<std::filesystem::path>& paths);
    std::string Path() const { return LutPath.Text(); }

    // 2D table images: N = floor((W H)^(1/3)); not used when taller than wide.
    static int CellSizeOfImage(int width, int height);

    VXSizedStringProperty<520> LutPath;
    VTextureInput* inputPin;
    VTextureInput* lutPin;
    VTextureOutput* outputPin;

    GlTextureRef heldLut;
    bool heldIsCube = true;
    int32_t lastInputCounter = -1;
    int32_t lastLutCounter = -1;
    int32_t loadCount = -1;
    bool lastSourceWasPin = false;
    GlFboRef framebuffer;
    NodeTextureRef framebufferTexture;
    int32_t renderCount = 0;
    // How many times a table file was read.
    int32_t fileReads = 0;

private:
    bool Render(const NodeTexture& input, const NodeTexture* lutImage);
    // Sets the status bits, marking them changed only when they are.
    void ShowStatus(uint32_t bits);

    std::shared_ptr<FileDialogRequester> mDialogRequester;
    // The last report, so a failure repeated every frame is logged once until something changes.
    std::string mLastReport;
    std::string mLastProblem;
    // The file that last failed to load, as it was then: read again only once it changed (or
    // once released), since a table file of many megabytes held up every frame it was re-read.
    struct FailedRead
    {
        std::filesystem::path path;
        uintmax_t size = 0;
        std::filesystem::file_time_type written;
        std::string problem;
    };
    std::optional<FailedRead> mFailedRead;
};

VLayerNode* MakeTextureLutNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
