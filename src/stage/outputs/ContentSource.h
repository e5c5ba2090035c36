// The two sides of content mapping. A ContentSource belongs to an object that carries content
// (a canvas, or another stage object whose content can be mapped) and lists the input areas
// cut out of it, always with a default area covering the whole content. A
// ContentSourceCollection belongs to a target (a video output, or a stage object that receives
// content) and lists the output areas placed on it, each showing one input area's picture.
// Each side carries a 16-letter hash, unique in the process-wide id set, that its areas name
// in their "OwnerTag" key.
#pragma once

#include "core/util/DragDropState.h"
#include "stage/outputs/ContentArea.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ViewportActor;
class VideoOutput;

constexpr int32_t kStageTargetDragKind = 15;
constexpr int32_t kOutputTargetDragKind = 12;

// What the two sides read of the parts around them. Each hook left empty gives the stated
// default.
struct ContentSourceHooks
{
    // Older files name an output area's input area by text: first among the canvases (a
    // canvas's default area when the text is its IdText or the canvas's key, else the
    // canvas's input area with that IdText), then among the output maps' content sources.
    // Default: not found.
    std::function<InputContentArea*(const std::string& text)> findCanvasInputAreaByText;
    std::function<InputContentArea*(const std::string& text)> findMapsInputAreaByText;
    // A video output's resolution and label (its name). Defaults: 1920 x 1080, "".
    std::function<glm::ivec2(VideoOutput&)> outputResolution;
    std::function<std::string(VideoOutput&)> outputLabel;
};
ContentSourceHooks& GetContentSourceHooks();

class ContentSource
{
public:
    // Makes the default area (fresh id, whole source) and draws the hash.
    explicit ContentSource(ViewportActor* object);
    // Removes the default area and every input area and gives the hash back.
    ~ContentSource();
    ContentSource(const ContentSource&) = delete;
    ContentSource& operator=(const ContentSource&) = delete;

    // This frame's pictures of the default area and of every input area. A given texture is
    // drawn instead of the object's content.
    void UpdateAreas(const NodeTextureRef& texture = nullptr);
    // A new input area in content pixels; recorded for undo when a transaction is open.
    InputContentArea* AddAreaAt(glm::ivec2 position, glm::ivec2 size);
    // A new input area between two relative points of the content (not clipped).
    void AddAreaRel(glm::vec2 from, glm::vec2 to);
    // Removes every input area (no undo record).
    void RemoveAreas();
    // Removes one input area of Areas, recorded for undo when a transaction is open; an area
    // the list does not hold is ignored.
    void RemoveArea(InputContentArea* area);
    // Takes a made area as the last input area; recorded for undo when a transaction is open.
    void AdoptArea(InputContentArea* area) { TakeArea(area); }

    void WriteJson(JsonWriter& writer);
    // The current form and the older "Areas.Default" form.
    void ReadJson(const JsonValue& value, ViewportActor* object);
    // The areas of the older forms, named by text ids in the "Areas" array of value: each gets
    // a real id before anything records or writes it.
    void ReadTextNamedAreas(const JsonValue& value);
    // Undo and redo of one input area: value holds the area's identity and JSON.
    bool ApplyAreaUndo(const JsonValue& value, bool remove);

    std::string HashText() const { return Hash.Text(); }
    InputContentArea* FindArea(uint32_t id) const;

    UniqueIdHolder Hash;
    ViewportActor* Object = nullptr;
    // The object itself owns this entry (a canvas does): the output maps list it to show it,
    // but neither delete it, save it nor record it; it goes with its object.
    bool OwnedByObject = false;
    InputContentArea* DefaultArea = nullptr;
    std::vector<InputContentArea*> Areas;

private:
    void TakeArea(InputContentArea* area, size_t place = SIZE_MAX);
};

class ContentSourceCollection : public VDragDropItem
{
public:
    // Exactly one of target and output is set.
    ContentSourceCollection(ViewportActor* target, VideoOutput* output);
    // Removes every output area and gives the hash back.
    ~ContentSourceCollection() override;
    ContentSourceCollection(const ContentSourceCollection&) = delete;
    ContentSourceCollection& operator=(const ContentSourceCollection&) = delete;

    // The video output's label when Output is set, else the target object's drag label.
    std::string GetDragLabel() override;

    // The target's resolution; 1920 x 1080 without a target.
    glm::ivec2 GetResolution() const;
    // Adds the area at the end; recorded for undo when a transaction is open.
    void AddArea(OutputContentArea* area);
    // A new output area for an input area, not yet added: at the input area's position, or,
    // with place, at the relative point (flush against the nearer side where it fits).
    OutputContentArea* CreateOutputArea(InputContentArea* inputArea, glm::vec2 point, bool place);
    // An area the list does not hold is ignored.
    void RemoveArea(OutputContentArea* area);
    void RemoveAllAreas();
    // Removes the areas showing input areas of that content object; true when any went.
    bool RemoveAreasOfObject(ViewportActor* contentObject);
    // Letters "A", "B", "C" ... in list order.
    void RelabelAreas();

    // "Hash" and "Blocks" into the caller's open object.
    void WriteJson(JsonWriter& writer);
    // The current form and the older "Areas" form.
    void ReadJson(const JsonValue& value);
    bool ApplyAreaUndo(const JsonValue& value, bool remove);
    // The areas read before the input areas they show: a stage object's own content source
    // (a thrower's, say) is read with the output maps, after the stage that holds the objects
    // showing it. Once those sources are read, each such area takes its place in its list; an
    // area whose input area is still missing is dropped, as one read without it is.
    static void ResolveAreasAwaitingInputs();

    std::string HashText() const { return Hash.Text(); }
    OutputContentArea* FindArea(uint32_t id) const;

    UniqueIdHolder Hash;
    ViewportActor* Target = nullptr;
    VideoOutput* Output = nullptr;
    std::vector<OutputContentArea*> Blocks;

private:
    // Adds the area at place in Blocks (held to the list's end).
    void InsertArea(OutputContentArea* area, size_t place);
    void ResolveAwaitingAreas();

    // An area read whose input area was not there yet: its place among the areas read and its
    // stored text; an area of the older form names its input area by text.
    struct AwaitingArea
    {
        size_t place = 0;
        std::string text;
        bool textNamed = false;
    };
    // The older form's area showing input, read from element.
    OutputContentArea* MakeTextNamedArea(InputContentArea* input, const JsonValue& element);
    std::vector<AwaitingArea> mAwaiting;
};

// The live sources and targets by hash (undo records of areas name their owner by it); null
// when none has that hash.
ContentSource* FindContentSourceByHash(const std::string& hash);
ContentSourceCollection* FindContentTargetByHash(const std::string& hash);
// The live sources' input areas, then the live targets' output areas, that have a layout.
std::vector<class ContentArea*> LiveContentAreasWithLayouts();
// Every target's output areas that show the input area (video outputs and receiving stage
// objects alike), removed as the maps remove them, each recorded while an edit is open.
void RemoveOutputAreasShowing(const InputContentArea* input);
