// The clipboard document of the mapping windows: selected areas written as JSON text on the
// program's own clipboard, with the window that wrote it named in "Source", and pasted back,
// optionally several times with offsets. A drag of areas from one target to another uses the
// same document: the areas are written at their drop position, removed and pasted back.
//
// Both mapping windows share this code; each hands in its own name, the content sources and
// targets it shows and its duplicate settings.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>
#include <vector>

class ContentArea;
class ContentSource;
class ContentSourceCollection;
class OutputContentArea;

// How the next copy duplicates: count -1 is a plain copy (no duplicate keys written).
struct AreaDuplicateSettings
{
    int32_t count = 1;
    glm::ivec2 sourceOffset{128, 128};
    glm::ivec2 targetOffset{128, 128};
};

// One window's side of the clipboard.
struct AreaClipboardScope
{
    // "OutputController" or "CanvasController": a paste accepts only its own window's text.
    std::string sourceName;
    std::vector<ContentSource*> sources;
    std::vector<ContentSourceCollection*> targets;
    // Which of several owners with the same hash is taken (hashes are unique, so this only
    // matters for a broken list).
    bool lastMatch = true;
};

// An output area grabbed for a drag across targets, with its top-left corner at grab time.
struct HeldArea
{
    OutputContentArea* area = nullptr;
    glm::vec2 origin{0.0f};
};

// The document of the selected areas (input areas and/or output areas); empty when nothing
// was selected. With inputs and a duplicate count other than -1, the output areas showing the
// selected input areas become the selected output areas and are written too.
std::string WriteSelectedAreasDocument(const AreaClipboardScope& scope, const AreaDuplicateSettings& duplicate,
                                       bool withInputs, bool withOutputs);
// Writes the document and, when it holds a block, puts it on the clipboard and logs it; true
// then, false when nothing was selected and the clipboard kept its text.
bool CopySelectedAreasToClipboard(const AreaClipboardScope& scope, const AreaDuplicateSettings& duplicate,
                                  bool withInputs, bool withOutputs);
// The drag-move document: the grabbed area centred on the drop point (fractions of the
// target's size), the other areas at their offsets to it, all owned by the target.
std::string WriteHeldAreasDocument(const AreaClipboardScope& scope, const HeldArea& grabbed,
                                   const std::vector<HeldArea>& others, glm::vec2 dropPoint,
                                   ContentSourceCollection& target);
// Pastes the clipboard text: a log line for text that does not parse, nothing for another
// window's document. Every selection is cleared first; the pasted areas end selected.
void PasteAreasDocument(const AreaClipboardScope& scope, const std::string& text);
// The areas of the group leave their targets and come back on the target given, in one undo
// step; the clipboard keeps its text. Nothing when the grabbed area is on that target already.
void MoveHeldAreas(const AreaClipboardScope& scope, const HeldArea& grabbed, const std::vector<HeldArea>& others,
                   glm::vec2 dropPoint, ContentSourceCollection& target);
