/*
 * Turns content areas into a JSON text and back into new areas, and moves areas between targets by
 * the same route. The writers wrap each area in a block under "Data"; the paste checks "Source",
 * finds each block's owner by hash among the scope's lists and creates the area there. What gets
 * copied is decided by the SelectMode flags on the live areas, which both copying and pasting may
 * change. A move writes the document first, then removes the areas, then pastes, all through the
 * clipboard.
 */
#include "stage/outputs/AreaClipboard.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentObject.h"
#include "stage/outputs/ContentSource.h"
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
// A paste makes at most this many areas: a duplicate count typed or pasted as hundreds of
// millions would otherwise stall the show for minutes.
constexpr int64_t kMaxPastedAreas = 4096;
// The most clipboard text a paste reads: far more than a copy of that many areas writes, and
// little enough that its parse does not hold the frame.
constexpr size_t kMaxClipboardBytes = 16u * 1024u * 1024u;

// A paste clears these selections of other kinds too, so that only the new areas are left
// selected.
constexpr uint32_t kEverySelection = SelectionSet_Objects | SelectionSet_TimelineElements | SelectionSet_Assets |
                                     SelectionSet_OutputMaps | SelectionSet_GlobalVariables | SelectionSet_CanvasMaps;

// The identity and the area's own data share one JSON object. The paste expects "OwnerTag" at this
// level and, for an output area, "Input.VXId".
void WriteBlock(JsonWriter& w, ContentArea& area)
{
    w.StartObject();
    WriteObjectIdentity(area, w);
    area.WriteJson(w);
    w.EndObject();
}

void WriteOffset(JsonWriter& w, const char* key, glm::ivec2 v)
{
    w.Key(key);
    w.StartArray();
    w.Int(v.x);
    w.Int(v.y);
    w.EndArray();
}

// Each component is read on its own, and one that is missing or not a number keeps the caller's
// value: with a default of (128, 128), [64] gives (64, 128).
void ReadOffset(const JsonValue& data, const char* key, glm::ivec2& out)
{
    const JsonValue* v = FindJsonMember(key, data);
    if (!v || !v->IsArray()) return;
    if (v->Size() > 0 && (*v)[0].IsNumber()) out.x = SaturatingInt32((*v)[0].GetDouble());
    if (v->Size() > 1 && (*v)[1].IsNumber()) out.y = SaturatingInt32((*v)[1].GetDouble());
}

// With last set the scan runs to the end and the final match wins; otherwise it stops at the
// first. Null entries are passed over, and no match gives null.
template <class T>
T* FindByHash(const std::vector<T*>& list, const std::string& hash, bool last)
{
    T* found = nullptr;
    for (T* item : list)
        if (item && item->HashText() == hash)
        {
            found = item;
            if (!last) break;
        }
    return found;
}

// The product is formed in 64 bits, because an offset times up to 4096 passes can exceed 32 bits.
// An x of 100 with offset 128 and times 2 gives 356.
glm::ivec2 Shifted(glm::ivec2 p, glm::ivec2 offset, int64_t times)
{
    const auto add = [](int32_t a, int64_t b) { return SaturatingInt32(static_cast<double>(a) + static_cast<double>(b)); };
    return {add(p.x, int64_t(offset.x) * times), add(p.y, int64_t(offset.y) * times)};
}

// Compares the pointer only and does not read the area behind it, which is what lets MoveHeldAreas
// ask about an area that may be gone.
bool HoldsArea(const AreaClipboardScope& scope, const OutputContentArea* area)
{
    for (ContentSourceCollection* target : scope.targets)
        if (target && std::find(target->Blocks.begin(), target->Blocks.end(), area) != target->Blocks.end())
            return true;
    return false;
}
}  // namespace

std::string WriteSelectedAreasDocument(const AreaClipboardScope& scope, const AreaDuplicateSettings& duplicate,
                                       bool withInputs, bool withOutputs)
{
    // Only -1 counts as a plain copy. A count of 1 still writes the duplicate keys, and a count of
    // 0 writes a document that pastes nothing.
    const bool duplicating = duplicate.count != -1;
    if (withInputs && duplicating)
    {
        // The output areas showing the copied input areas go along, so that each copy keeps
        // its mapping.
        std::vector<InputContentArea*> selected;
        for (ContentSource* source : scope.sources)
            for (InputContentArea* area : source->Areas)
                if (area->SelectMode != 0) selected.push_back(area);
        // This replaces the live selection of the output areas, and it stays so after the call. An
        // output area the user had selected is deselected when its input area is not among the
        // copied ones.
        for (ContentSourceCollection* target : scope.targets)
            for (OutputContentArea* area : target->Blocks)
                area->SelectMode = std::find(selected.begin(), selected.end(), area->InputArea) != selected.end() ? 1 : 0;
        withOutputs = true;
    }

    std::string text;
    JsonWriter w(text);
    // Counts the blocks written, since the text holds the outer JSON even when no area was
    // selected and so cannot show by its length that nothing was copied.
    int blocks = 0;
    w.StartObject();
    w.Member("Source", scope.sourceName);
    w.Key("Data");
    w.StartObject();
    w.Key("Copy");
    w.Bool(true);
    if (duplicating)
    {
        w.Key("Dupl.Count");
        w.Int(duplicate.count);
        WriteOffset(w, "Dupl.SrcOffset", duplicate.sourceOffset);
        WriteOffset(w, "Dupl.DstOffset", duplicate.targetOffset);
    }
    if (withInputs)
    {
        w.Key("Blocks.Input");
        w.StartArray();
        for (ContentSource* source : scope.sources)
            for (InputContentArea* area : source->Areas)
                if (area->SelectMode != 0)
                {
                    WriteBlock(w, *area);
                    ++blocks;
                }
        w.EndArray();
    }
    if (withOutputs)
    {
        w.Key("Blocks.Output");
        w.StartArray();
        for (ContentSourceCollection* target : scope.targets)
            for (OutputContentArea* area : target->Blocks)
                if (area->SelectMode != 0)
                {
                    WriteBlock(w, *area);
                    ++blocks;
                }
        w.EndArray();
    }
    w.EndObject();
    w.EndObject();
    return blocks > 0 ? text : std::string();
}

bool CopySelectedAreasToClipboard(const AreaClipboardScope& scope, const AreaDuplicateSettings& duplicate,
                                  bool withInputs, bool withOutputs)
{
    const std::string text = WriteSelectedAreasDocument(scope, duplicate, withInputs, withOutputs);
    if (text.empty()) return false;
    SetClipboardText(text);
    LogMessage("Clipboard", LogLevel_Info, "Selection copied to clipboard");
    return true;
}

// The grabbed area must not be null. Offsets come from the origins at grab time, not from current
// positions, which the drag may have changed.
std::string WriteHeldAreasDocument(const AreaClipboardScope& scope, const HeldArea& grabbed,
                                   const std::vector<HeldArea>& others, glm::vec2 dropPoint,
                                   ContentSourceCollection& target)
{
    const glm::ivec2 T = target.GetResolution();
    const glm::ivec2 size = grabbed.area->Resolution.Value();
    // The drop point is turned into pixels and half the area's size taken off. On a 1920 x 1080
    // target, a drop at (0.5, 0.5) with a 400 x 200 area gives (960 - 200, 540 - 100) = (760,
    // 440).
    const glm::ivec2 base(SaturatingInt32(std::trunc(T.x * dropPoint.x)) - size.x / 2,
                          SaturatingInt32(std::trunc(T.y * dropPoint.y)) - size.y / 2);

    std::string text;
    JsonWriter w(text);
    w.StartObject();
    w.Member("Source", scope.sourceName);
    w.Key("Data");
    w.StartObject();
    w.Key("Copy");
    w.Bool(true);
    // Tells the paste to keep the written positions. Without it the default offset would shift the
    // areas away from the drop point.
    w.Key("Hold");
    w.Bool(true);
    w.Key("Blocks.Output");
    w.StartArray();
    auto writeAt = [&](OutputContentArea& area, glm::ivec2 at) {
        // The block names the new target and the new place; the area itself stays as it was.
        ContentSourceCollection* owner = area.Owner;
        const glm::ivec2 ul = area.UlDock.current;
        area.Owner = &target;
        area.UlDock.current = at;
        WriteBlock(w, area);
        // MoveHeldAreas removes each area through its Owner afterwards, so the old owner has to be
        // back in place by then.
        area.Owner = owner;
        area.UlDock.current = ul;
    };
    writeAt(*grabbed.area, base);
    for (const HeldArea& other : others)
    {
        if (!other.area || other.area == grabbed.area) continue;
        const glm::ivec2 offset(static_cast<int32_t>(other.origin.x - grabbed.origin.x),
                                static_cast<int32_t>(other.origin.y - grabbed.origin.y));
        // With the grabbed area taken at (100, 50) and this one at (300, 50), the offset is (200,
        // 0), so a base of (760, 440) puts this one at (960, 440).
        writeAt(*other.area, base + offset);
    }
    w.EndArray();
    w.EndObject();
    w.EndObject();
    return text;
}

void PasteAreasDocument(const AreaClipboardScope& scope, const std::string& text)
{
    if (text.empty()) return;
    rapidjson::Document doc;
    // The size is tested before parsing, so an oversized text costs no parse. It logs the warning
    // and then the error below as well.
    bool readable = text.size() <= kMaxClipboardBytes;
    if (!readable)
        LogMessage("Clipboard", LogLevel_Warning, "The clipboard holds %zu bytes, more than a paste reads", text.size());
    else
        readable = vxplatform::ParseOutsideJson(doc, text, "Clipboard", scope.sourceName + " clipboard");
    if (!readable)
    {
        LogMessage("Clipboard", LogLevel_Error, "Couldn't parse clipboard contents");
        return;
    }
    std::string source;
    const JsonValue* data = doc.IsObject() ? FindJsonMember("Data", doc) : nullptr;
    // Another window's document ends here without a log line, and before the selections are
    // cleared, so the user's selection survives.
    if (!data || !data->IsObject() || !ReadJsonString("Source", doc, source) || source != scope.sourceName) return;

    ClearSelections(kEverySelection);

    bool hold = false;
    ReadJsonBool("Hold", *data, hold);
    // These defaults serve a plain copy, which carries no duplicate keys: one pass, shifted by 128
    // in both directions.
    int64_t count = 1;
    glm::ivec2 srcOffset(128, 128), dstOffset(128, 128);
    if (const JsonValue* c = FindJsonMember("Dupl.Count", *data))
    {
        // A count that is not a number becomes 0, and with 0 or a negative count the loop below
        // does not run.
        count = c->IsNumber() ? SaturatingInt64(c->GetDouble()) : 0;
        ReadOffset(*data, "Dupl.SrcOffset", srcOffset);
        ReadOffset(*data, "Dupl.DstOffset", dstOffset);
    }
    const JsonValue* inputs = nullptr;
    const JsonValue* outputs = nullptr;
    FindJsonContainerMember("Blocks.Input", *data, inputs);
    FindJsonContainerMember("Blocks.Output", *data, outputs);
    const std::vector<const JsonValue*> inputBlocks = inputs ? JsonContainerElements(*inputs) : std::vector<const JsonValue*>{};
    const std::vector<const JsonValue*> outputBlocks = outputs ? JsonContainerElements(*outputs) : std::vector<const JsonValue*>{};
    const int64_t perPass = static_cast<int64_t>(inputBlocks.size() + outputBlocks.size());
    // Copies of no block make nothing, however many are asked for: the passes are not run.
    if (perPass == 0) count = 0;
    // Dividing the limit avoids a product of count and block number that could overflow. Three
    // blocks allow 4096 / 3 = 1365 passes, or 4095 areas. A document of more than 4096 blocks gets
    // a limit of 0 and pastes nothing.
    if (perPass > 0 && count > kMaxPastedAreas / perPass)
    {
        LogMessage("Clipboard", LogLevel_Warning, "Paste of %lld copies limited to %lld", static_cast<long long>(count),
                   static_cast<long long>(kMaxPastedAreas / perPass));
        count = kMaxPastedAreas / perPass;
    }

    ScopedUndoStep step("");
    for (int64_t r = 0; r < count; ++r)
    {
        // Each pass maps the stored ids to new ones, so the output areas of a pass find the
        // input areas made in the same pass.
        ScopedCreationScope remap;
        // Input areas come first in each pass, because an output block further down looks its
        // input area up by id.
        for (const JsonValue* block : inputBlocks)
        {
            std::string tag;
            if (!block->IsObject() || !ReadJsonString("OwnerTag", *block, tag)) continue;
            ContentSource* owner = FindByHash(scope.sources, tag, scope.lastMatch);
            // Blocks without a known owner are dropped before an id is allocated or an object
            // made.
            if (!owner) continue;
            const uint32_t id = AllocateObjectId(block);
            InputContentArea* area = InputContentArea::FromJson(id, *block, owner->Object);
            // The factor starts at 1, so the first copy already stands clear of the original. An
            // area at (100, 40) with offset (128, 128) and two passes lands at (228, 168) and
            // (356, 296).
            if (!hold) area->UlDock.SetSilently(Shifted(area->UlDock.Value(), srcOffset, r + 1));
            area->OwnerResolution = glm::vec2(ContentObjectResolution(owner->Object));
            area->CornerCacheStale = true;
            owner->AdoptArea(area);
            area->SelectMode = 1;
        }
        for (const JsonValue* block : outputBlocks)
        {
            std::string tag;
            if (!block->IsObject() || !ReadJsonString("OwnerTag", *block, tag)) continue;
            ContentSourceCollection* owner = FindByHash(scope.targets, tag, scope.lastMatch);
            if (!owner) continue;
            unsigned inputId = 0;
            if (!ReadJsonUint("Input.VXId", *block, inputId)) continue;
            // The cast gives null both for an id that finds nothing and for an object of another
            // kind, and the block is then skipped. A drag's document holds output blocks only, so
            // their input areas must already exist.
            auto* input = dynamic_cast<InputContentArea*>(FindObjectById(inputId));
            if (!input) continue;
            const uint32_t id = AllocateObjectId(block);
            OutputContentArea* area = OutputContentArea::FromJson(id, *block, input);
            if (!hold) area->UlDock.SetSilently(Shifted(area->UlDock.Value(), dstOffset, r + 1));
            area->CornerCacheStale = true;
            owner->AddArea(area);
            area->SelectMode = 1;
        }
    }
}

// The target has to be among the scope's targets, because the paste looks for the new owner there,
// after the areas have left their old one. Only the grabbed area is tested against the target: a
// member already on it is removed and pasted again at its offset.
void MoveHeldAreas(const AreaClipboardScope& scope, const HeldArea& grabbed, const std::vector<HeldArea>& others,
                   glm::vec2 dropPoint, ContentSourceCollection& target)
{
    // The held areas are checked against the owners' lists before they are read: one may be
    // gone since the grab.
    if (!grabbed.area || !HoldsArea(scope, grabbed.area) || grabbed.area->Owner == &target) return;
    // Areas deleted since the grab are left out.
    std::vector<HeldArea> members;
    for (const HeldArea& other : others)
        if (other.area && other.area != grabbed.area && HoldsArea(scope, other.area)) members.push_back(other);

    // Written while the areas are still in place, since the document is read from them.
    const std::string text = WriteHeldAreasDocument(scope, grabbed, members, dropPoint, target);
    const std::string kept = GetClipboardText();
    SetClipboardText(text);
    {
        // This step encloses the removals and the paste, whose own step opens inside it.
        ScopedUndoStep step("");
        // The removal records keep each area where it was before the drag, so one undo puts
        // the group back in place.
        auto remove = [](const HeldArea& held) {
            held.area->UlDock.current = glm::ivec2(static_cast<int32_t>(held.origin.x), static_cast<int32_t>(held.origin.y));
            // An area without an owner is not removed from anywhere, though its block is still
            // pasted.
            if (held.area->Owner) held.area->Owner->RemoveArea(held.area);
        };
        remove(grabbed);
        for (const HeldArea& member : members) remove(member);
        PasteAreasDocument(scope, GetClipboardText());
    }
    // Put back only after the paste, which takes its text from the clipboard.
    SetClipboardText(kept);
}
