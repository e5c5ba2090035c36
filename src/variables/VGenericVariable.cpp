#include "variables/VGenericVariable.h"

#include "core/util/JsonReaders.h"
#include "variables/VariableDmxInput.h"

#include <algorithm>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
std::function<int32_t()>& FrameSource()
{
    static std::function<int32_t()> source;
    return source;
}
} // namespace

int32_t CurrentVariableFrame()
{
    const auto& source = FrameSource();
    return source ? source() : 0;
}

void SetVariableFrameSource(std::function<int32_t()> source) { FrameSource() = std::move(source); }

bool WritingLayerTemplate() { return gLayerTemplateWriteDepth > 0; }

void ReadFamilyData(VVariable& variable, const JsonValue& data, VNodeInput* pin)
{
    if (!data.IsObject()) return;
    std::string text;
    if (ReadJsonString("Attribute", data, text))
    {
        variable.IOAttribute = text;
        variable.legacyAttribute = true;
    }
    else if (ReadJsonString("IOAttribute", data, text))
    {
        variable.IOAttribute = text;
    }
    if (const JsonValue* selected = FindJsonMember("Selected", data)) variable.Selected = selected->IsTrue();
    if (const JsonValue* source = FindJsonMember("SrcData", data); source && pin && (source->IsObject() || source->IsArray()))
        pin->ReadData(*source);
}

void ReadFamilyChange(const JsonValue& record, bool usePrevious, VNodeInput* pin)
{
    if (!record.IsObject() || !pin) return;
    const JsonValue* side = FindJsonMember(usePrevious ? "Previous" : "Current", record);
    if (side && (side->IsObject() || side->IsArray())) pin->ReadData(*side);
}

void DrawPinValueWidget(VNodeInput* pin)
{
    if (!pin) return;
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    ImVec2 position = ImGui::GetCursorScreenPos();
    pin->DrawValueWidget(drawList, position, 0);
}

// ---- DMX-in buffer -------------------------------------------------------------------------------

int32_t VariableDmxInput::Counter(int universe) const
{
    if (source) return source->Counter(universe);
    if (universe < 0 || static_cast<size_t>(universe) >= counters.size()) return 0;
    return counters[static_cast<size_t>(universe)];
}

void VariableDmxInput::ReceiveUniverse(int universe, std::span<const uint8_t> data)
{
    if (universe < 0 || universe > 32767) return;
    const size_t start = static_cast<size_t>(universe) * kDmxUniverseSize;
    if (bytes.size() < start + kDmxUniverseSize) bytes.resize(start + kDmxUniverseSize, 0);
    if (counters.size() <= static_cast<size_t>(universe)) counters.resize(static_cast<size_t>(universe) + 1, 0);
    std::copy_n(data.begin(), std::min<size_t>(data.size(), kDmxUniverseSize), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    ++counters[static_cast<size_t>(universe)];
}

void VariableDmxInput::Clear()
{
    bytes.clear();
    counters.clear();
}

VariableDmxInput& GetVariableDmxInput()
{
    static VariableDmxInput input;
    return input;
}
