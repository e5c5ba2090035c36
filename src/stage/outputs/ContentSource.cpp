// Content sources and targets: adding, placing and removing their areas, the per-frame
// pictures of the input areas, and their JSON in the current and the older forms.
#include "stage/outputs/ContentSource.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "platform/OutsideJson.h"
#include "catalogue/VLayerWindow.h"
#include "stage/outputs/ContentObject.h"
#include "stage/outputs/VideoOutputController.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

ContentSourceHooks& GetContentSourceHooks()
{
    static ContentSourceHooks hooks;
    return hooks;
}

namespace
{
std::vector<ContentSource*>& LiveSources()
{
    static std::vector<ContentSource*> list;
    return list;
}

std::vector<ContentSourceCollection*>& LiveTargets()
{
    static std::vector<ContentSourceCollection*> list;
    return list;
}

// An object recorded or written must carry a real id: the shared pending id would make every
// such record and saved reference name the same object.
void GiveRealId(VXObject& object)
{
    if (object.VXId() == kPendingObjectId) AssignObjectId(&object, AllocateObjectId(nullptr));
}

void ContentSourceRecordCreated(VXObject& object)
{
    if (!InTransaction() || !GetUndoController()) return;
    GiveRealId(object);
    GetUndoController()->RecordObjectCreated(object);
}

// Areas stack in list order: a removal keeps the area's place so that its undo puts it back
// there, not on top.
void RecordRemoved(VXObject& object, size_t place)
{
    if (InTransaction() && GetUndoController())
        GetUndoController()->RecordObjectRemovedAt(object, static_cast<uint32_t>(std::min<size_t>(place, UINT32_MAX)));
}

// The place a removal record kept, held to the list; a record without one (an older peer's)
// puts the area at the end.
size_t RecordedPlace(const JsonValue& value, size_t size)
{
    unsigned place = 0;
    if (!ReadJsonUint("ListIndex", value, place)) return size;
    return std::min<size_t>(place, size);
}

void MarkProjectModified()
{
    if (auto& sink = GetProjectModifiedSink()) sink();
}

void RemoveIfListed(VXObject* object)
{
    // At shut-down every object goes at once: an area may be gone before its owner.
    if (object && IsObjectListed(object)) RemoveObject(object);
}


// Older files held an area's centre and size as fractions of its owner; areas now hold their
// upper-left corner and size in the owner's pixels.
void ConvertLegacyGeometry(ContentArea& area, glm::ivec2 R)
{
    DebugTrace("Converting block from legacy (relative) to current (absolute) coordinate system");
    const glm::ivec2 size(SaturatingInt32(std::trunc(R.x * area.LegacySize.x)),
                          SaturatingInt32(std::trunc(R.y * area.LegacySize.y)));
    // The corner is worked out wide and held to the integer range: a centre and a size at the
    // two ends of the range (a hand-edited file) would otherwise wrap round to the far side.
    auto corner = [](double centre, int32_t extent) {
        return SaturatingInt32(static_cast<double>(SaturatingInt32(std::trunc(centre))) - static_cast<double>(extent / 2));
    };
    const glm::ivec2 ul(corner(static_cast<double>(R.x) * area.LegacyCenter.x, size.x),
                        corner(static_cast<double>(R.y) * area.LegacyCenter.y, size.y));
    area.UlDock.SetSilently(ul);
    area.Resolution.SetSilently(glm::max(size, glm::ivec2(1)));
    area.LegacyGeometry = false;
}

// A creation record of an area whose id is held already (a peer's record that comes back, or
// one applied twice): the area of that id in the list is the one the record makes, and nothing
// more is made; an id another object holds makes no area under the placeholder id either.
// True when the record is done with.
template <class Area>
bool RecordedAreaIsHere(const JsonValue& value, const std::vector<Area*>& list, bool& here)
{
    uint32_t id = 0;
    VXObject* holder = HolderOfRecordedId(value, id);
    if (!holder) return false;
    here = std::find(list.begin(), list.end(), holder) != list.end();
    if (!here)
        LogMessage("ContentArea", LogLevel_Warning, "An area record names id %u, which %s already has: the area is not made.",
                   id, VXTypeName(holder->VXType));
    return true;
}

ObjectRef MemberRef(const JsonValue& value, const char* key)
{
    const JsonValue* member = FindJsonMember(key, value);
    return member ? ReadObjectRefValue(*member) : ObjectRef{};
}

uint32_t IdOfObject(ViewportActor* object)
{
    VXObject* o = ContentObjectAsObject(object);
    return o ? o->VXId() : kNullObjectRef;
}

// A stored hash becomes the owner's own, unless another owner already answers to it (a
// hand-made or merged file can give two sources or two targets one "Hash"): area records find
// their owner by hash, so the later one draws a fresh hash rather than share it.
void TakeStoredHash(UniqueIdHolder& hash, const std::string& stored, const char* kind)
{
    // An empty text is no hash: taken, it left the owner without one, and no area record or
    // pasted area could find it again.
    if (stored.empty()) return;
    char key[kUniqueIdLength] = {};
    std::memcpy(key, stored.data(), std::min(stored.size(), kUniqueIdLength));
    const bool own = std::memcmp(key, hash.Data(), kUniqueIdLength) == 0;
    if (!own && IsUniqueIdInUse(key))
    {
        std::string fresh;
        AssignNewUniqueId(hash, fresh);
        LogMessage("ContentArea", LogLevel_Warning,
                   "Another content %s already has the hash \"%s\": this one takes the hash \"%s\".", kind,
                   stored.c_str(), fresh.c_str());
        return;
    }
    RegisterUniqueId(hash, stored);
}

// The input area an older file's output area names by text: a canvas's first, then one of the
// output maps' own sources.
InputContentArea* FindInputAreaByText(const std::string& text)
{
    const ContentSourceHooks& hooks = GetContentSourceHooks();
    InputContentArea* input = hooks.findCanvasInputAreaByText ? hooks.findCanvasInputAreaByText(text) : nullptr;
    if (!input && hooks.findMapsInputAreaByText) input = hooks.findMapsInputAreaByText(text);
    return input;
}
}  // namespace

void RemoveOutputAreasShowing(const InputContentArea* input)
{
    if (!input) return;
    const std::vector<ContentSourceCollection*> targets = LiveTargets();
    for (ContentSourceCollection* target : targets)
    {
        std::vector<OutputContentArea*> showing;
        for (OutputContentArea* area : target->Blocks)
            if (area && area->InputArea == input) showing.push_back(area);
        for (OutputContentArea* area : showing) target->RemoveArea(area);
    }
}

ContentSource* FindContentSourceByHash(const std::string& hash)
{
    for (ContentSource* s : LiveSources())
        if (!hash.empty() && s->HashText() == hash) return s;
    return nullptr;
}

std::vector<ContentArea*> LiveContentAreasWithLayouts()
{
    std::vector<ContentArea*> areas;
    for (ContentSource* s : LiveSources())
    {
        if (s->DefaultArea && s->DefaultArea->HasLayout()) areas.push_back(s->DefaultArea);
        for (InputContentArea* area : s->Areas)
            if (area && area != s->DefaultArea && area->HasLayout()) areas.push_back(area);
    }
    for (ContentSourceCollection* c : LiveTargets())
        for (OutputContentArea* area : c->Blocks)
            if (area && area->HasLayout()) areas.push_back(area);
    return areas;
}

ContentSourceCollection* FindContentTargetByHash(const std::string& hash)
{
    for (ContentSourceCollection* c : LiveTargets())
        if (!hash.empty() && c->HashText() == hash) return c;
    return nullptr;
}

// ---- ContentSource ------------------------------------------------------------------------

ContentSource::ContentSource(ViewportActor* object) : Object(object)
{
    DefaultArea = CreateObjectWithNewId<InputContentArea>(object, true);
    DefaultArea->Owner = this;
    std::string drawn;
    AssignNewUniqueId(Hash, drawn);
    LiveSources().push_back(this);
}

ContentSource::~ContentSource()
{
    auto& live = LiveSources();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Whoever destroys an entry, the output maps never keep a pointer to it.
    if (VideoOutputController* outputs = GetVideoOutputController()) outputs->ForgetContentSource(this);
    RemoveIfListed(DefaultArea);
    DefaultArea = nullptr;
    RemoveAreas();
}

void ContentSource::UpdateAreas(const NodeTextureRef& texture)
{
    if (DefaultArea) DefaultArea->RenderFromSource(true, texture);
    for (InputContentArea* area : Areas) area->RenderFromSource(false, texture);
}

void ContentSource::TakeArea(InputContentArea* area, size_t place)
{
    area->Owner = this;
    area->UpdateRelativeRect();
    Areas.insert(Areas.begin() + static_cast<std::ptrdiff_t>(std::min(place, Areas.size())), area);
    ContentSourceRecordCreated(*area);
}

InputContentArea* ContentSource::AddAreaAt(glm::ivec2 position, glm::ivec2 size)
{
    InputContentArea* area = CreateObjectWithNewId<InputContentArea>(Object, false);
    area->UlDock.SetSilently(position);
    area->Resolution.SetSilently(glm::max(size, glm::ivec2(1)));
    TakeArea(area);
    return area;
}

void ContentSource::AddAreaRel(glm::vec2 from, glm::vec2 to)
{
    const glm::ivec2 R = ContentObjectResolution(Object);
    InputContentArea* area = CreateObjectWithNewId<InputContentArea>(Object, false);
    area->UlDock.SetSilently(glm::ivec2(SaturatingInt32(std::trunc(R.x * from.x)), SaturatingInt32(std::trunc(R.y * from.y))));
    area->Resolution.SetSilently(glm::max(glm::ivec2(SaturatingInt32(std::trunc((to.x - from.x) * R.x)),
                                                     SaturatingInt32(std::trunc((to.y - from.y) * R.y))),
                                          glm::ivec2(1)));
    area->OwnerResolution = glm::vec2(R);
    TakeArea(area);
}

void ContentSource::RemoveAreas()
{
    for (InputContentArea* area : Areas) RemoveIfListed(area);
    Areas.clear();
}

void ContentSource::RemoveArea(InputContentArea* area)
{
    auto it = std::find(Areas.begin(), Areas.end(), area);
    if (it == Areas.end()) return;
    const size_t place = static_cast<size_t>(it - Areas.begin());
    // Receiving stage objects show input areas as the outputs do: no target may keep an area
    // naming the destroyed one. Recorded first, so that an undo brings the input area back
    // before the areas that show it.
    RemoveOutputAreasShowing(area);
    RecordRemoved(*area, place);
    Areas.erase(Areas.begin() + static_cast<std::ptrdiff_t>(place));
    RemoveObject(area);
}

InputContentArea* ContentSource::FindArea(uint32_t id) const
{
    for (InputContentArea* area : Areas)
        if (area->VXId() == id) return area;
    return nullptr;
}

void ContentSource::WriteJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Object");
    writer.Uint(IdOfObject(Object));
    writer.Key("VXId");
    writer.Uint(DefaultArea ? DefaultArea->VXId() : kNullObjectRef);
    writer.Key("Hash");
    writer.String(HashText());
    writer.Key("Blocks");
    writer.StartArray();
    for (InputContentArea* area : Areas)
    {
        writer.StartObject();
        WriteObjectIdentity(*area, writer);
        area->WriteJson(writer);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
}

void ContentSource::ReadJson(const JsonValue& value, ViewportActor* object)
{
    if (!value.IsObject()) return;
    if (object)
    {
        Object = object;
        if (DefaultArea) DefaultArea->Object = object;
    }
    std::string olderDefault;
    if (!ReadJsonString("Areas.Default", value, olderDefault))
    {
        // Without a stored id the default area keeps the one it was made with; the entry's
        // hash and areas are read all the same.
        const ObjectRef ref = MemberRef(value, "VXId");
        const bool idStored = ref.valid && !(ref.byId && ref.id == kNullObjectRef);
        bool hashFound = false;
        std::string hash;
        if (ReadJsonString("Hash", value, hash))
        {
            hashFound = true;
            if (!HasObjectIdRemap()) TakeStoredHash(Hash, hash, "source");
        }
        if (DefaultArea && idStored)
        {
            if (HasObjectIdRemap())
            {
                // A paste gives the default area a new id and remembers the old one for the
                // output areas that name it.
                AssignObjectId(DefaultArea, AllocateObjectId(&value));
            }
            else if (ref.byId)
            {
                const uint32_t id = static_cast<uint32_t>(ref.id);
                VXObject* holder = IsObjectIdTaken(id) ? FindObjectById(id) : nullptr;
                // Another object holds the stored id: the default area keeps a fresh one.
                if (holder != DefaultArea)
                    AssignObjectId(DefaultArea, holder ? AllocateObjectId(nullptr) : id);
            }
            else if (ref.key)
            {
                DefaultArea->SetKey(ref.key);
            }
        }
        std::string lastTag;
        if (const JsonValue* blocks = nullptr; FindJsonContainerMember("Blocks", value, blocks) && blocks)
            for (const JsonValue* element : JsonContainerElements(*blocks))
            {
                InputContentArea* area = InputContentArea::FromJsonRef(*element, Object);
                if (!area) continue;
                TakeArea(area);
                std::string tag;
                if (!hashFound && ReadJsonString("OwnerTag", *element, tag)) lastTag = tag;
            }
        // A paste or an import keeps the hash this side drew, as with a stored "Hash": the
        // tags name the original, which may be here.
        if (!hashFound && !lastTag.empty() && !HasObjectIdRemap()) TakeStoredHash(Hash, lastTag, "source");
        const glm::ivec2 R = ContentObjectResolution(Object);
        for (InputContentArea* area : Areas)
            if (area->LegacyGeometry) ConvertLegacyGeometry(*area, R);
        return;
    }

    // The older form: areas named by text ids, which the older target readers match.
    if (DefaultArea) DefaultArea->IdText = olderDefault;
    ReadTextNamedAreas(value);
}

void ContentSource::ReadTextNamedAreas(const JsonValue& value)
{
    const JsonValue* areas = nullptr;
    if (!FindJsonContainerMember("Areas", value, areas) || !areas) return;
    std::vector<InputContentArea*> read;
    EnterFreshIdScope();
    for (const JsonValue* element : JsonContainerElements(*areas))
    {
        InputContentArea* area = CreateObjectWithNewId<InputContentArea>(Object, false);
        ReadJsonString("ID", *element, area->IdText);
        area->ReadJson(*element);
        read.push_back(area);
    }
    LeaveFreshIdScope();
    for (InputContentArea* area : read)
    {
        GiveRealId(*area);
        TakeArea(area);
    }
}

bool ContentSource::ApplyAreaUndo(const JsonValue& value, bool remove)
{
    const ObjectRef ref = MemberRef(value, "VXId");
    if (!ref.valid || !ref.byId) return false;
    const uint32_t id = static_cast<uint32_t>(ref.id);
    if (remove)
    {
        auto it = std::find_if(Areas.begin(), Areas.end(), [id](InputContentArea* a) { return a->VXId() == id; });
        if (it == Areas.end()) return false;
        InputContentArea* area = *it;
        const size_t place = static_cast<size_t>(it - Areas.begin());
        // A peer's removal may cross an edit made here that put the area on a target: the
        // output areas showing it go first, so that none is left naming a destroyed area.
        RemoveOutputAreasShowing(area);
        RecordRemoved(*area, place);
        Areas.erase(Areas.begin() + static_cast<std::ptrdiff_t>(place));
        RemoveObject(area);
        return true;
    }
    if (bool here = false; RecordedAreaIsHere(value, Areas, here)) return here;
    TakeArea(InputContentArea::FromJson(id, value, Object), RecordedPlace(value, Areas.size()));
    return true;
}

// ---- ContentSourceCollection --------------------------------------------------------------

ContentSourceCollection::ContentSourceCollection(ViewportActor* target, VideoOutput* output)
    : VDragDropItem(output && !target ? kOutputTargetDragKind : kStageTargetDragKind), Target(target), Output(output)
{
    std::string drawn;
    AssignNewUniqueId(Hash, drawn);
    LiveTargets().push_back(this);
}

ContentSourceCollection::~ContentSourceCollection()
{
    auto& live = LiveTargets();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    for (OutputContentArea* area : Blocks) RemoveIfListed(area);
    Blocks.clear();
}

std::string ContentSourceCollection::GetDragLabel()
{
    if (Output)
    {
        const auto& label = GetContentSourceHooks().outputLabel;
        return label ? label(*Output) : std::string();
    }
    return ContentObjectDragLabel(Target);
}

glm::ivec2 ContentSourceCollection::GetResolution() const
{
    if (Target) return ContentObjectResolution(Target);
    if (Output)
        if (const auto& resolution = GetContentSourceHooks().outputResolution) return resolution(*Output);
    return glm::ivec2(1920, 1080);
}

void ContentSourceCollection::AddArea(OutputContentArea* area)
{
    InsertArea(area, Blocks.size());
}

void ContentSourceCollection::InsertArea(OutputContentArea* area, size_t place)
{
    if (!area) return;
    area->Owner = this;
    area->OwnerResolution = glm::vec2(GetResolution());
    area->UpdateRelativeRect();
    Blocks.insert(Blocks.begin() + static_cast<std::ptrdiff_t>(std::min(place, Blocks.size())), area);
    // The letters follow the list order, whoever adds or takes an area.
    RelabelAreas();
    ContentSourceRecordCreated(*area);
    MarkProjectModified();
}

OutputContentArea* ContentSourceCollection::CreateOutputArea(InputContentArea* inputArea, glm::vec2 point, bool place)
{
    if (!inputArea) return nullptr;
    OutputContentArea* area = CreateObjectWithNewId<OutputContentArea>(inputArea);
    const glm::ivec2 S = inputArea->WholeSource ? ContentObjectResolution(inputArea->Object) : inputArea->Resolution.Value();
    const glm::ivec2 T = GetResolution();
    glm::ivec2 P = inputArea->UlDock.Value();
    if (place)
    {
        const glm::ivec2 p(SaturatingInt32(std::trunc(T.x * point.x)), SaturatingInt32(std::trunc(T.y * point.y)));
        if (S == T) P = glm::ivec2(0);
        else
            for (int axis = 0; axis < 2; ++axis)
            {
                const int s = S[axis], t = T[axis], q = p[axis];
                if (s > t) P[axis] = q;
                else P[axis] = q <= (t - q - s) ? 0 : t - s;
            }
    }
    area->UlDock.SetSilently(P);
    area->Resolution.SetSilently(glm::max(S, glm::ivec2(1)));
    return area;
}

void ContentSourceCollection::RemoveArea(OutputContentArea* area)
{
    auto it = std::find(Blocks.begin(), Blocks.end(), area);
    if (it == Blocks.end()) return;
    RecordRemoved(*area, static_cast<size_t>(it - Blocks.begin()));
    Blocks.erase(it);
    RemoveObject(area);
    RelabelAreas();
    MarkProjectModified();
}

void ContentSourceCollection::RemoveAllAreas()
{
    // Recorded from the top down: the undo, which replays the other way, then puts each area
    // back at its place in a list that already holds the ones below it.
    for (size_t i = Blocks.size(); i-- > 0;) RecordRemoved(*Blocks[i], i);
    for (OutputContentArea* area : Blocks) RemoveIfListed(area);
    Blocks.clear();
    MarkProjectModified();
}

bool ContentSourceCollection::RemoveAreasOfObject(ViewportActor* contentObject)
{
    std::vector<OutputContentArea*> doomed;
    for (OutputContentArea* area : Blocks)
        if (area->InputArea && area->InputArea->Object == contentObject) doomed.push_back(area);
    for (OutputContentArea* area : doomed) RemoveArea(area);
    RelabelAreas();
    return !doomed.empty();
}

void ContentSourceCollection::RelabelAreas()
{
    for (size_t i = 0; i < Blocks.size(); ++i) Blocks[i]->Letter = 65 + static_cast<int32_t>(i);
}

OutputContentArea* ContentSourceCollection::FindArea(uint32_t id) const
{
    for (OutputContentArea* area : Blocks)
        if (area->VXId() == id) return area;
    return nullptr;
}

void ContentSourceCollection::WriteJson(JsonWriter& writer)
{
    writer.Key("Hash");
    writer.String(HashText());
    writer.Key("Blocks");
    writer.StartArray();
    for (OutputContentArea* area : Blocks)
    {
        writer.StartObject();
        WriteObjectIdentity(*area, writer);
        area->WriteJson(writer);
        writer.EndObject();
    }
    writer.EndArray();
}

void ContentSourceCollection::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    const JsonValue* older = nullptr;
    if (!FindJsonContainerMember("Areas", value, older) || !older)
    {
        bool hashFound = false;
        std::string hash;
        if (ReadJsonString("Hash", value, hash))
        {
            hashFound = true;
            if (!HasObjectIdRemap()) TakeStoredHash(Hash, hash, "target");
        }
        std::string lastTag;
        mAwaiting.clear();
        if (const JsonValue* blocks = nullptr; FindJsonContainerMember("Blocks", value, blocks) && blocks)
            for (const JsonValue* element : JsonContainerElements(*blocks))
            {
                const ObjectRef inputRef = MemberRef(*element, "Input.VXId");
                auto* input = dynamic_cast<InputContentArea*>(FindObjectByRef(inputRef));
                // The tags name this target whether a block's input area is here yet or comes
                // with the output maps after the stage: a hash taken only from the blocks read
                // at once was lost when every block waited.
                auto takeTag = [&] {
                    std::string tag;
                    if (!hashFound && ReadJsonString("OwnerTag", *element, tag)) lastTag = tag;
                };
                if (!input)
                {
                    // Perhaps an area of a stage object's own source, which the output maps
                    // read after the stage: it waits for them (a paste names only areas here).
                    if (inputRef.valid && !HasObjectIdRemap())
                    {
                        mAwaiting.push_back({Blocks.size(), KeepJsonText(*element)});
                        takeTag();
                    }
                    continue;
                }
                OutputContentArea* area = OutputContentArea::FromJsonRef(*element, input);
                if (!area) continue;
                AddArea(area);
                RelabelAreas();
                takeTag();
            }
        // A paste or an import keeps the hash this side drew, as with a stored "Hash": the
        // tags name the original, which may be here.
        if (!hashFound && !lastTag.empty() && !HasObjectIdRemap()) TakeStoredHash(Hash, lastTag, "target");
        const glm::ivec2 R = GetResolution();
        for (OutputContentArea* area : Blocks)
            if (area->LegacyGeometry) ConvertLegacyGeometry(*area, R);
        return;
    }

    // The older form names each area's input area by text.
    std::vector<OutputContentArea*> read;
    mAwaiting.clear();
    EnterFreshIdScope();
    for (const JsonValue* element : JsonContainerElements(*older))
    {
        std::string inputText;
        if (!ReadJsonString("Input", *element, inputText)) continue;
        InputContentArea* input = FindInputAreaByText(inputText);
        if (!input)
        {
            // Perhaps an area of one of the output maps' own sources, read after the stage.
            if (!inputText.empty() && !HasObjectIdRemap())
                mAwaiting.push_back({Blocks.size() + read.size(), KeepJsonText(*element), true});
            continue;
        }
        read.push_back(MakeTextNamedArea(input, *element));
    }
    LeaveFreshIdScope();
    for (OutputContentArea* area : read)
    {
        GiveRealId(*area);
        Blocks.push_back(area);
    }
    RelabelAreas();
}

OutputContentArea* ContentSourceCollection::MakeTextNamedArea(InputContentArea* input, const JsonValue& element)
{
    OutputContentArea* area = CreateObjectWithNewId<OutputContentArea>(input);
    ReadJsonString("ID", element, area->IdText);
    area->Owner = this;
    area->ReadJson(element);
    return area;
}

void ContentSourceCollection::ResolveAreasAwaitingInputs()
{
    const std::vector<ContentSourceCollection*> targets = LiveTargets();
    for (ContentSourceCollection* target : targets) target->ResolveAwaitingAreas();
}

void ContentSourceCollection::ResolveAwaitingAreas()
{
    if (mAwaiting.empty()) return;
    std::vector<AwaitingArea> awaiting;
    awaiting.swap(mAwaiting);
    const glm::ivec2 R = GetResolution();
    // Each place counts the areas read before it; those placed here since come before it too.
    size_t placed = 0;
    for (const AwaitingArea& a : awaiting)
    {
        rapidjson::Document element;
        if (!vxplatform::ParseOutsideJson(element, a.text) || !element.IsObject()) continue;
        if (a.textNamed)
        {
            std::string inputText;
            ReadJsonString("Input", element, inputText);
            InputContentArea* input = FindInputAreaByText(inputText);
            if (!input) continue;
            EnterFreshIdScope();
            OutputContentArea* area = MakeTextNamedArea(input, element);
            LeaveFreshIdScope();
            GiveRealId(*area);
            InsertArea(area, a.place + placed);
            ++placed;
            continue;
        }
        auto* input = dynamic_cast<InputContentArea*>(FindObjectByRef(MemberRef(element, "Input.VXId")));
        if (!input) continue;
        OutputContentArea* area = OutputContentArea::FromJsonRef(element, input);
        if (!area) continue;
        InsertArea(area, a.place + placed);
        if (area->LegacyGeometry) ConvertLegacyGeometry(*area, R);
        ++placed;
    }
}

bool ContentSourceCollection::ApplyAreaUndo(const JsonValue& value, bool remove)
{
    const ObjectRef ref = MemberRef(value, "VXId");
    if (!ref.valid || !ref.byId) return false;
    const uint32_t id = static_cast<uint32_t>(ref.id);
    if (remove)
    {
        auto it = std::find_if(Blocks.begin(), Blocks.end(), [id](OutputContentArea* a) { return a->VXId() == id; });
        if (it == Blocks.end()) return false;
        OutputContentArea* area = *it;
        RecordRemoved(*area, static_cast<size_t>(it - Blocks.begin()));
        Blocks.erase(it);
        RemoveObject(area);
        RelabelAreas();
        MarkProjectModified();
        return true;
    }
    auto* input = dynamic_cast<InputContentArea*>(FindObjectByRef(MemberRef(value, "Input.VXId")));
    if (!input) return false;
    if (bool here = false; RecordedAreaIsHere(value, Blocks, here)) return here;
    InsertArea(OutputContentArea::FromJson(id, value, input), RecordedPlace(value, Blocks.size()));
    // The letters follow the list order, which the undo has just given back.
    RelabelAreas();
    return true;
}
