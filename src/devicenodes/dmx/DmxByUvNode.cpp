#include "devicenodes/dmx/DmxByUvNode.h"

#include "assets/library/AssetReload.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FileDialogService.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/ProjectPath.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "texnodes/TexturePinHelpers.h"
#include "texnodes/UvPixelMapSampler.h"
#include "ui/PixelCalcMethodCombo.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <set>
#include <system_error>

namespace
{
constexpr int64_t kByUvUniverseCount = 65536;
constexpr int64_t kByUvUniverseSize = 512;
constexpr uint32_t kDmxByUvNodeFlags = NodeFlag_BypassIcon | NodeFlag_PreviewIcon | NodeFlag_DynamicPins;

constexpr int32_t kSeparatorEnumeration = 7;  // "Comma", "Semicolon", "Tab"
constexpr const char* kPixelTypeLabels[] = {"RGB", "RGBW", "BGR", "BGRW", "W", "CUSTOM"};
constexpr const char* kCustomLetters[] = {"R", "G", "B", "W", "A", "Y"};

// Float textures carry values above 1 and below 0; NaN counts as dark.
float Unit(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }
int Byte(float x) { return static_cast<int>(Unit(x) * 255.0f) & 0xFF; }

float White(float r, float g, float b, int32_t method)
{
    switch (method)
    {
    case DMXPixelCalcMethod_Average: return (r + g + b) * 0.333f;
    case DMXPixelCalcMethod_Maximum: return std::max({r, g, b});
    case DMXPixelCalcMethod_Minimum: return std::min({r, g, b});
    default: return 0.2126f * r + 0.7152f * g + 0.0722f * b;
    }
}

bool FileExists(const std::filesystem::path& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// A path as the sampler finds it: where it is, or among the project's files.
bool CsvFound(const std::string& text)
{
    if (text.empty()) return false;
    if (FileExists(text)) return true;
    std::filesystem::path found;
    return UvPixelMapSampler::FindMapFile(text, found) && FileExists(found);
}
}  // namespace

std::vector<int> DmxPixelBytes(float r, float g, float b, int32_t type, int32_t method, const std::string& custom)
{
    r = Unit(r), g = Unit(g), b = Unit(b);
    switch (type)
    {
    case DmxPixel_RGB: return {Byte(r), Byte(g), Byte(b)};
    case DmxPixel_RGBW: return {Byte(r), Byte(g), Byte(b), Byte(White(r, g, b, method))};
    case DmxPixel_BGR: return {Byte(b), Byte(g), Byte(r)};
    case DmxPixel_BGRW: return {Byte(b), Byte(g), Byte(r), Byte(White(r, g, b, method))};
    case DmxPixel_W: return {Byte(White(r, g, b, method))};
    case DmxPixel_Custom:
    {
        std::vector<int> bytes;
        for (size_t i = 0; i < custom.size() && i < size_t(kDmxByUvMaxCustomBytes); ++i)
        {
            const float lo = std::min({r, g, b});
            switch (custom[i])
            {
            case 'R': bytes.push_back(Byte(r)); break;
            case 'G': bytes.push_back(Byte(g)); break;
            case 'B': bytes.push_back(Byte(b)); break;
            case 'W': bytes.push_back(Byte(lo)); break;
            case 'A': bytes.push_back(Byte(std::max(0.0f, std::min(r, g) - lo))); break;
            case 'Y': bytes.push_back(Byte(0.299f * r + 0.587f * g + 0.114f * b)); break;
            default: bytes.push_back(-1); break;
            }
        }
        return bytes;
    }
    default: return {};
    }
}

VDMXByUVNode::VDMXByUVNode(uint32_t id, const glm::vec2& position, bool addDefaultPins)
    : VLayerNode(id, kDmxByUvNodeType, position),
      customPixelBytes(this, kDmxByUvCustomBytesPropertyId, "RGB", RecordPropertyChange),
      pixelType(this, kDmxByUvPixelTypePropertyId, DmxPixel_RGB, RecordPropertyChange),
      pixelMethod(this, kDmxByUvPixelMethodPropertyId, DMXPixelCalcMethod_Luminance, RecordPropertyChange),
      mDialogRequester(std::make_shared<FileDialogRequester>())
{
    AddProperty(&customPixelBytes);
    AddProperty(&pixelType);
    AddProperty(&pixelMethod);
    nodeFlags |= kDmxByUvNodeFlags;
    CreateInLife();
    CreateOutLife();
    if (addDefaultPins)
    {
        AddInput(PinDataType_Texture, "Input");
        AddInput(PinDataType_String, "CSV Path");
        AddInput(PinDataType_Integer, "Delimiter");
        auto* advanced = dynamic_cast<VXGroupSeparatorInput*>(AddInput(PinDataType_GroupName, "Advanced"));
        VNodeInput* offset = AddInput(PinDataType_Integer, "Channel offset");
        VNodeInput* adapt = AddInput(PinDataType_Boolean, "Adapt resolution");
        if (advanced)
        {
            advanced->AddToGroup(offset);
            advanced->AddToGroup(adapt);
        }
        BindPins();
    }
    // The dialog holds the requester weakly: a node deleted while its dialog is open gets nothing.
    mDialogRequester->Connect([this](const FileDialogPaths& paths) { OnFileChosen(paths); });
}

VDMXByUVNode::~VDMXByUVNode() = default;

void VDMXByUVNode::BindPins()
{
    bool missing = false;
    inputPin = InputNamed<VTextureInput>(*this, "Input", missing);
    csvPathPin = InputNamed<VStringInput>(*this, "CSV Path", missing);
    delimiterPin = InputNamed<VIntegerInput>(*this, "Delimiter", missing);
    channelOffsetPin = InputNamed<VIntegerInput>(*this, "Channel offset", missing);
    adaptResolutionPin = InputNamed<VBooleanInput>(*this, "Adapt resolution", missing);
    // The separators' own enumeration, in its drop-down 120 wide; a record that kept the names
    // as the pin's own labels (a wider drop-down) is shown the same way once read.
    if (delimiterPin)
    {
        delimiterPin->mode.SetSilently(0);
        delimiterPin->labels.SetSilently({});
        delimiterPin->SetEnumerator(kSeparatorEnumeration);
    }
}

void VDMXByUVNode::OnPropertyChanged(int propertyId)
{
    if (PinsWereReread(propertyId)) BindPins();
}

std::string VDMXByUVNode::CsvPath() const { return csvPathPin ? csvPathPin->GetValue() : std::string(); }

void VDMXByUVNode::RefreshStatus()
{
    if (inputPin == nullptr) BindPins();
    if (Passthrough.Value())
    {
        mSampler.reset();
        return;
    }
    const std::string path = CsvPath();
    if (!CsvFound(path))
    {
        mSampler.reset();
        return;
    }
    const bool fresh = !mSampler;
    if (fresh) mSampler = std::make_unique<UvPixelMapSampler>();
    const int32_t delimiter = delimiterPin ? delimiterPin->GetValue() : 0;
    const VTextureOutput* source = inputPin ? inputPin->Source() : nullptr;
    const NodeTextureRef texture = source ? source->texture : nullptr;
    // Read only while a texture is there, and again when the path or the delimiter changes.
    if (texture && (fresh || mSampler->givenPath != std::filesystem::path(path) || mSampler->separatorMode != delimiter))
    {
        mSampler->Load(path, delimiter, {texture->GetWidth(), texture->GetHeight()});
        ++loadCount;
    }
}

void VDMXByUVNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (Passthrough.Value() || !mSampler || !mSampler->loaded || !inputPin) return;
    const NodeTextureRef texture = inputPin->ReadTexture();
    if (!texture) return;
    UvPixelMapSampler& s = *mSampler;
    const glm::ivec2 size(texture->GetWidth(), texture->GetHeight());
    if (size != s.targetResolution)
    {
        s.targetResolution = size;
        s.SetUseGridSize(s.useGridSize);
        s.dirty = true;
    }
    const int32_t offset = channelOffsetPin ? channelOffsetPin->GetValue() : 0;
    if (offset != s.dmxOffset) s.SetDmxOffset(offset);
    const bool adapt = adaptResolutionPin && adaptResolutionPin->GetValue();
    if (adapt != s.useGridSize) s.SetUseGridSize(adapt);
    const bool changed = inputPin->changeCounter != s.lastInputCounter;
    if (changed) s.lastInputCounter = inputPin->changeCounter;
    if (s.dirty || changed) s.Sample(*texture);
}

void VDMXByUVNode::WriteDmx(std::span<uint8_t> buffer, float masterFade, std::vector<int32_t>& touched)
{
    if (!mSampler || !mSampler->loaded || mSampler->points.empty()) return;
    UvPixelMapSampler& s = *mSampler;
    std::set<int32_t> universes;
    for (int u : s.vacatedUniverses)
        if (u >= 0 && u < kByUvUniverseCount) universes.insert(u);
    s.vacatedUniverses.clear();
    const float m = Unit(masterFade);
    const int64_t end = static_cast<int64_t>(buffer.size());
    for (size_t i = 0; i < s.points.size(); ++i)
    {
        const PixelMapPoint& p = s.points[i];
        // Universe and channel come from the file: only pixels inside the buffer are written.
        if (p.universe < 0 || p.universe >= kByUvUniverseCount) continue;
        universes.insert(p.universe);
        const int64_t address = int64_t(p.universe) * kByUvUniverseSize + p.channel;
        if (address <= 0) continue;
        // A row at channel 512 is held as channel 0 of the next universe: its first byte lands on
        // the last channel of the universe before, which must be reported too, or that channel
        // would stay lit after the node stops while the rest of the pixel goes dark.
        universes.insert(int32_t((address - 1) / kByUvUniverseSize));
        const glm::vec4 colour = i < s.colours.size() ? s.colours[i] : glm::vec4(0.0f);
        const std::vector<int> bytes = DmxPixelBytes(m * Unit(colour.r), m * Unit(colour.g), m * Unit(colour.b),
                                                     pixelType.Value(), pixelMethod.Value(), customPixelBytes.Value());
        for (size_t k = 0; k < bytes.size(); ++k)
        {
            const int64_t at = address - 1 + int64_t(k);
            if (at >= end) break;
            if (bytes[k] >= 0) buffer[size_t(at)] = static_cast<uint8_t>(bytes[k]);
        }
        if (p.channel + int64_t(bytes.size()) > kByUvUniverseSize && p.universe + 1 < kByUvUniverseCount)
            universes.insert(p.universe + 1);
    }
    touched.insert(touched.end(), universes.begin(), universes.end());
}

void VDMXByUVNode::SetCustomByteCount(int count)
{
    count = std::clamp(count, 1, kDmxByUvMaxCustomBytes);
    std::string letters = customPixelBytes.Value();
    letters.resize(size_t(count), 'R');
    customPixelBytes.Set(letters);
}

void VDMXByUVNode::OnFileChosen(const std::vector<std::filesystem::path>& paths)
{
    if (paths.empty() || !csvPathPin) return;
    csvPathPin->value.Set(paths.front().string());
}

void VDMXByUVNode::DrawSettings()
{
    if (inputPin == nullptr) BindPins();
    const bool wired = csvPathPin && csvPathPin->IsConnected();
    ImGui::BeginDisabled(wired);
    if (ImGui::Button("Browse##dmxbyuv")) ShowFileDialogAsync(FileDialog_OpenFile, mDialogRequester, {"csv"}, {});
    ImGui::EndDisabled();

    int32_t type = std::clamp(pixelType.Value(), 0, 5);
    if (ImGui::BeginCombo("Pixel type", kPixelTypeLabels[type]))
    {
        for (int32_t i = 0; i < 6; ++i)
            if (ImGui::Selectable(kPixelTypeLabels[i], i == type)) pixelType.Set(i);
        ImGui::EndCombo();
    }
    type = pixelType.Value();
    if (type == DmxPixel_RGBW || type == DmxPixel_BGRW || type == DmxPixel_W)
    {
        int32_t method = std::clamp(pixelMethod.Value(), 0, 3);
        if (PixelCalcMethodCombo("Method", method)) pixelMethod.Set(method);
    }
    if (type == DmxPixel_Custom)
    {
        // The letters follow the number once its edit ends (a step button ends it at once).
        int count = mEditedByteCount >= 0 ? mEditedByteCount : static_cast<int>(customPixelBytes.Value().size());
        if (ImGui::InputInt("Channels", &count, 1, 100)) mEditedByteCount = std::clamp(count, 1, kDmxByUvMaxCustomBytes);
        if (mEditedByteCount >= 0 && !ImGui::IsItemActive())
        {
            SetCustomByteCount(mEditedByteCount);
            mEditedByteCount = -1;
        }
        const std::string letters = customPixelBytes.Value();
        for (size_t i = 0; i < letters.size(); ++i)
        {
            ImGui::PushID(static_cast<int>(i));
            if (i > 0) ImGui::SameLine();
            ImGui::SetNextItemWidth(40.0f * UiScale);
            const std::string shown(1, letters[i]);
            if (ImGui::BeginCombo("##combo", shown.c_str()))
            {
                for (const char* letter : kCustomLetters)
                    if (ImGui::Selectable(letter, shown == letter))
                    {
                        std::string next = letters;
                        next[i] = letter[0];
                        customPixelBytes.Set(next);
                    }
                ImGui::EndCombo();
            }
            ImGui::PopID();
        }
    }
}

void VDMXByUVNode::DrawNodeUi()
{
    if (!mSampler) return;
    const int uvs = mSampler->invalidUvCount, addresses = mSampler->invalidAddressCount;
    const ImVec4 warning(1.0f, 0.75f, 0.2f, 1.0f);
    if (uvs > 0 && addresses > 0) ImGui::TextColored(warning, "Invalid UVs: %d\nInvalid Addresses: %d", uvs, addresses);
    else if (uvs > 0) ImGui::TextColored(warning, "Invalid UVs: %d", uvs);
    else if (addresses > 0) ImGui::TextColored(warning, "Invalid Addresses: %d", addresses);
}

void VDMXByUVNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Member("customPixelBytes", customPixelBytes.Value());
    writer.Key("pixelType");
    writer.Int(pixelType.Value());
    writer.Key("pixelMethod");
    writer.Int(pixelMethod.Value());
    writer.EndObject();
}

void VDMXByUVNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject()) return;
    std::string letters;
    if (ReadJsonString("customPixelBytes", value, letters))
    {
        if (letters.size() > size_t(kDmxByUvMaxCustomBytes)) letters.resize(size_t(kDmxByUvMaxCustomBytes));
        customPixelBytes.SetSilently(letters);
    }
    int32_t number = 0;
    if (ReadJsonInt("pixelType", value, number)) pixelType.SetSilently(number);
    if (ReadJsonInt("pixelMethod", value, number)) pixelMethod.SetSilently(number);
    // A map that is gone from its stored place may have travelled with the project.
    if (inputPin == nullptr) BindPins();
    const std::string path = CsvPath();
    if (!csvPathPin || path.empty() || FileExists(path)) return;
    std::filesystem::path others;
    GetOthersFolder(others);
    const std::filesystem::path moved = others / UvPixelMapSampler::BareFileName(path);
    if (!CurrentProjectPath().empty() && FileExists(moved)) csvPathPin->value.SetSilently(moved.string());
}

std::vector<std::string> VDMXByUVNode::GetReferencedFiles()
{
    // The map the sampler reads: at its path, or among the project's files when the stored
    // path (relative, or written on another machine) reaches nothing from here.
    const std::string path = CsvPath();
    if (path.empty()) return {};
    if (FileExists(path)) return {path};
    std::filesystem::path found;
    if (UvPixelMapSampler::FindMapFile(path, found) && FileExists(found)) return {found.string()};
    return {};
}

namespace
{
VLayerNode* MakeDmxByUvNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VDMXByUVNode>(requestedId, position, startingPins);
}
}  // namespace

void RegisterDmxByUvNodeMaker() { RegisterLayerNodeMaker(kDmxByUvNodeType, &MakeDmxByUvNode); }
void UnregisterDmxByUvNodeMaker() { UnregisterLayerNodeMaker(kDmxByUvNodeType, &MakeDmxByUvNode); }
