#include "texnodes/TextureLutNode.h"

#include "assets/AssetFileLocation.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FileDialogService.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/FrameBudget.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/LutFiles.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "graph/pins/TexturePins.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/Tooltips.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace
{
constexpr const char* kTextureLutNodeLogCategory = "LUT";

std::string LowerExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

bool IsFile(const std::filesystem::path& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// The file's size and last write time; false when either cannot be read.
bool StampOf(const std::filesystem::path& path, uintmax_t& size, std::filesystem::file_time_type& written)
{
    std::error_code error;
    size = std::filesystem::file_size(path, error);
    if (error) return false;
    written = std::filesystem::last_write_time(path, error);
    return !error;
}
}

VTextureLUTNode::VTextureLUTNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kTextureLutNodeType, position),
      LutPath(this, kTextureLutPathPropertyId, "", RecordPropertyChange, QueueLiveEditCallback),
      mDialogRequester(std::make_shared<FileDialogRequester>())
{
    AddProperty(&LutPath);
    inputPin = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, "Input"));
    lutPin = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, "LUT"));
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Output"));
    nodeFlags = NodeFlag_BypassIcon | NodeFlag_PreviewIcon;
    // The dialog holds the requester weakly: a node deleted while its dialog is open gets nothing.
    mDialogRequester->Connect([this](const FileDialogPaths& paths) { OnFileChosen(paths); });
}

VTextureLUTNode::~VTextureLUTNode() { Release(); }

void VTextureLUTNode::Release()
{
    const bool had = framebuffer || heldLut;
    framebuffer.reset();
    framebufferTexture.reset();
    heldLut.reset();
    lastInputCounter = lastLutCounter = -1;
    mFailedRead.reset();
    if (had) UpdateVramUsage();
}

void VTextureLUTNode::UpdateVramUsage()
{
    float mb = framebuffer ? FboMemoryMegabytes(framebuffer.get()) : 0.0f;
    if (heldLut)
    {
        const double texels = static_cast<double>(heldLut->GetWidth()) * heldLut->GetHeight() * heldLut->GetDepth();
        mb += static_cast<float>(texels * BytesPerPixelOfFormat(heldLut->GetFormat().internalFormat) / 1048576.0);
    }
    vramMB = mb;
}

int VTextureLUTNode::CellSizeOfImage(int width, int height)
{
    if (width < 1 || height < 1) return 0;
    return static_cast<int>(std::floor(std::pow(static_cast<float>(width) * static_cast<float>(height), 0.33333334f)));
}

std::filesystem::path VTextureLUTNode::ResolvedPath() const
{
    const std::filesystem::path stored(Path());
    if (stored.empty()) return {};
    std::filesystem::path found = stored;
    if (LocateProjectFile("_Other", found) != 0 && IsFile(found)) return found;
    found = stored.filename();
    if (LocateProjectFile("_Other", found) != 0 && IsFile(found)) return found;
    // A relative path names a file beside the project.
    if (stored.is_relative())
    {
        found = stored;
        if (ToProjectFolderPath(nullptr, found) && IsFile(found)) return found;
    }
    return {};
}

bool VTextureLUTNode::HoldTable(const LutTable& table, bool cube)
{
    GlTexture::Format format;
    format.internalFormat = GL_RGB;
    format.dataFormat = GL_RGB;
    format.dataType = GL_FLOAT;
    format.minFilter = format.magFilter = GL_LINEAR;
    format.wrap = GL_CLAMP_TO_EDGE;
    heldLut = GlTexture::Create3D(table.size, table.size, table.size, table.rgb.data(), format);
    if (!heldLut)
    {
        mLastProblem = "a " + std::to_string(table.size) + "^3 table is larger than the GPU takes";
        return false;
    }
    heldIsCube = cube;
    ++loadCount;
    UpdateVramUsage();
    return true;
}

bool VTextureLUTNode::LoadFile(const std::filesystem::path& path)
{
    if (path.empty() || !IsFile(path))
    {
        mLastProblem = "no file";
        return false;
    }
    heldLut.reset();
    loadCount = 0;
    ++fileReads;
    const std::string ext = LowerExtension(path);
    LutTable table;
    if (ext == ".cube") table = ReadCubeLutFile(path);
    else if (ext == ".3dl") table = ReadThreeDlLutFile(path);
    else
    {
        mLastProblem = "not a .cube or .3dl file";
        UpdateVramUsage();
        return false;
    }
    if (!table.valid)
    {
        mLastProblem = table.problem;
        UpdateVramUsage();
        return false;
    }
    return HoldTable(table, ext == ".cube");
}

void VTextureLUTNode::ShowStatus(uint32_t bits)
{
    if (statusBits == bits) return;
    statusBits = bits;
    statusChanged = true;  // the window rebuilds the header's status text
}

void VTextureLUTNode::RefreshStatus()
{
    if (Passthrough.Value())
    {
        Release();
        ShowStatus(0);
        return;
    }
    const VTextureOutput* source = lutPin->Source();
    if (heldLut || (source && source->texture))
    {
        ShowStatus(0);
        return;
    }
    mLastProblem = Path().empty() ? "no path" : "no file";
    const std::filesystem::path found = ResolvedPath();
    if (!found.empty())
    {
        uintmax_t size = 0;
        std::filesystem::file_time_type written;
        const bool stamped = StampOf(found, size, written);
        if (stamped && mFailedRead && mFailedRead->path == found && mFailedRead->size == size &&
            mFailedRead->written == written)
            mLastProblem = mFailedRead->problem;  // unchanged since it failed: the same outcome
        else if (LoadFile(found))
            mFailedRead.reset();
        else if (stamped)
            mFailedRead = FailedRead{found, size, written, mLastProblem};
        else
            mFailedRead.reset();
    }
    // The lookup repeats every refresh while no table is held (a file that failed is read again
    // only once it changed); the log line comes once per outcome, so a missing file does not
    // fill the log at the frame rate.
    std::string report;
    if (heldLut)
    {
        report = "loaded " + found.string();
        if (report != mLastReport) ::LogMessage(kTextureLutNodeLogCategory, LogLevel_Info, "LUT file loaded");
    }
    else
    {
        report = "failed " + Path() + ": " + mLastProblem;
        if (report != mLastReport)
            ::LogMessage(kTextureLutNodeLogCategory, LogLevel_Warning, "Failed to load LUT file \"%s\" (%s)", Path().c_str(),
                         mLastProblem.c_str());
    }
    mLastReport = report;
    ShowStatus(heldLut ? 0u : static_cast<uint32_t>(NodeStatus_ContentsSetupFailed));
}

void VTextureLUTNode::OnPropertyChanged(int propertyId)
{
    if (propertyId != kTextureLutPathPropertyId) return;
    Release();
    ShowStatus(0);
    mLastReport.clear();
}

void VTextureLUTNode::Browse()
{
    ShowFileDialogAsync(FileDialog_OpenFile, mDialogRequester, {"cube", "CUBE", "3dl"}, {});
}

void VTextureLUTNode::OnFileChosen(const std::vector<std::filesystem::path>& paths)
{
    if (paths.empty()) return;
    // A path cut to fit would name another file or none: one too long to hold is refused, and
    // the path and the table held before stay.
    const std::string path = paths.front().string();
    if (path.size() >= sizeof(LutPath.current))
    {
        ::LogMessage(kTextureLutNodeLogCategory, LogLevel_Error, "LUT file path of %zu bytes not taken (at most %zu): %.64s...",
                     path.size(), sizeof(LutPath.current) - 1, path.c_str());
        return;
    }
    // The table in use stays until it is released; the new path is read then.
    LutPath.SetAndCommit(path);
}

void VTextureLUTNode::DrawSettings()
{
    ImGui::TextWrapped("Path: %s", LutPath.Text());
    DelayedTooltip("LUT path", LutPath.Text(), false);
}

void VTextureLUTNode::DrawNodeUi()
{
    if (NodeButton("Browse##lutfile")) Browse();
    ImGui::Spacing();
    if (NodeButton("Show in Explorer"))
    {
        const std::filesystem::path folder = std::filesystem::path(Path()).parent_path();
        std::error_code error;
        if (!folder.empty() && std::filesystem::is_directory(folder, error)) ShellOpenPathOrNotify(folder);
    }
    ImGui::Spacing();
    if (NodeButton("Generate LUT"))
    {
        Release();
        ShowStatus(0);
        mLastReport.clear();
    }
    if (ranThisFrame && preview && outputPin->texture && outputPin->IsConnected())
        DrawNodeThumbnail(*this, *outputPin->texture);
}

NodeTextureRef VTextureLUTNode::GetPreviewTexture() const { return outputPin->texture; }

void VTextureLUTNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Values");
    writer.StartArray();
    writer.String(Path());
    writer.Bool(heldLut != nullptr);
    writer.EndArray();
    writer.EndObject();
}

void VTextureLUTNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject() || !value.HasMember("Values")) return;
    const JsonValue& values = value["Values"];
    if (!values.IsArray() || values.Size() != 2) return;
    // A path that is not a text leaves the node as it is: an older or foreign record must
    // not empty a path the node already holds.
    if (!values[0].IsString()) return;
    LutPath.SetText(std::string(values[0].GetString(), values[0].GetStringLength()));
    ShowStatus(0);
    mLastReport.clear();
}

std::vector<std::string> VTextureLUTNode::GetReferencedFiles()
{
    // The file the node reads, found as the node finds it: a relative path, or one written on
    // another machine, names nothing from the working folder, yet the table in the project's
    // folders is what the node grades with and what the machines it is sent to need.
    const std::filesystem::path found = ResolvedPath();
    if (found.empty()) return {};
    return {found.string()};
}

void VTextureLUTNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    NodeTextureRef input = inputPin->ReadTexture();
    const int32_t inputCounter = inputPin->changeCounter;
    if (Passthrough.Value())
    {
        outputPin->SetValueWithCounter(input, inputCounter);
        lastInputCounter = lastLutCounter = -1;
        return;
    }
    if (!input || input->GetWidth() < 1 || input->GetHeight() < 1)
    {
        outputPin->SetValue(nullptr);
        lastInputCounter = lastLutCounter = -1;
        return;
    }
    NodeTextureRef lutImage = lutPin->Source() ? lutPin->ReadTexture() : nullptr;
    if (!lutImage && !heldLut)
    {
        outputPin->SetValueWithCounter(input, inputCounter);
        // The output is the input now: a table that comes back grades again, even a still
        // image wired back with the counter it had.
        lastInputCounter = lastLutCounter = -1;
        return;
    }
    bool render = false;
    const int w = input->GetWidth(), h = input->GetHeight();
    if (!framebuffer || framebuffer->GetWidth() != w || framebuffer->GetHeight() != h)
    {
        GlFbo* before = framebuffer.get();
        EnsureFbo(w, h, framebuffer, 0);
        if (framebuffer.get() != before) framebufferTexture = NodeTexture::OfFramebuffer(framebuffer);
        UpdateVramUsage();
        render = true;
    }
    if (lastInputCounter != inputCounter)
    {
        lastInputCounter = inputCounter;
        render = true;
    }
    // The pin's counter and the load count are remembered in one value; a switch of source
    // renders as well, since the two counts may well be equal at the switch.
    const int32_t lutCounter = lutImage ? lutPin->changeCounter : loadCount;
    if (lastLutCounter != lutCounter || lastSourceWasPin != (lutImage != nullptr))
    {
        lastLutCounter = lutCounter;
        lastSourceWasPin = lutImage != nullptr;
        render = true;
    }
    if (render && Render(*input, lutImage.get())) outputPin->SetValue(framebufferTexture);
}

bool VTextureLUTNode::Render(const NodeTexture& input, const NodeTexture* lutImage)
{
    if (!framebuffer) return false;
    GlProgramRef program = UseBuiltinShader(lutImage ? Shader_LutCells2d : Shader_Lut3d);
    if (!program) return false;
    ScopedGlDrawState saved;
    const int w = framebuffer->GetWidth(), h = framebuffer->GetHeight();
    framebuffer->Bind();
    glViewport(0, 0, w, h);
    FrameBudgetPass pass(w, h, "Texture LUT node %u", static_cast<unsigned>(VXId()));
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ++renderCount;
    int cell = 0;
    std::optional<ScopedSampler> tableSampler;
    if (lutImage)
    {
        cell = CellSizeOfImage(lutImage->GetWidth(), lutImage->GetHeight());
        // A table image taller than wide is no table: the cleared picture is the result.
        if (lutImage->GetWidth() < lutImage->GetHeight() || cell < 1) return true;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program->Bind();
    program->Uniform("tex0", 0);
    program->Uniform("tex1", 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input.GetId());
    if (lutImage)
    {
        const float cellsInRow = static_cast<float>(lutImage->GetWidth() / cell);
        const float texelsInRowInv = 1.0f / (cellsInRow * static_cast<float>(cell));
        program->Uniform("isInRow", lutImage->GetWidth() > lutImage->GetHeight());
        program->Uniform("cellsInRow", cellsInRow);
        program->Uniform("cellsInRowInv", 1.0f / cellsInRow);
        program->Uniform("cellSize", static_cast<float>(cell));
        program->Uniform("texelsInRowInv", texelsInRowInv);
        program->Uniform("texelsInRowInvHalf", 0.5f * texelsInRowInv);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, lutImage->GetId());
        // The look-up lands between texels and interpolates red and green there, and its edge
        // rows lie within half a texel of the image's border: the table is read bilinear and
        // held at its edges whatever node made it. A framebuffer's own picture takes the nearest
        // texel when minified and repeats past its edges, which graded black half green
        // through a strip.
        tableSampler.emplace(1, GL_LINEAR, GL_CLAMP_TO_EDGE);
    }
    else
    {
        program->Uniform("isCubeType", heldIsCube);
        heldLut->Bind(1);
    }
    DrawProgramRectangle(program->GetId(), static_cast<float>(w), static_cast<float>(h), 0.0f, 0.0f,
                         static_cast<float>(w), static_cast<float>(h));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(lutImage ? GL_TEXTURE_2D : GL_TEXTURE_3D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

VLayerNode* MakeTextureLutNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VTextureLUTNode>(requestedId, position);
}
