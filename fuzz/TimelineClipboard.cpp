// Feeds arbitrary bytes to the timeline editor's paste as clipboard text, on the manager's
// default content with two layers, one of them patched to DMX and the other holding a
// variable of its own, and a marker. The text goes to Ctrl+V of the lanes (elements at the
// pointer) and to the paste of a whole timeline into the group, each one undo step as the
// editor opens it; the copy a paste leaves and a copy of the pasted timeline must parse, and
// the steps are undone and redone. Nothing may crash, hang or leak.
//
// With VX_FUZZ_PRINT_COPY set ("timeline", "marks", "layer" or "all"), the first input prints a
// copy the editor makes of its own content instead, which is how the seeds are made.
#include "TimelineFuzzWorld.h"

#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace fuzzworld;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TimelineWorld& w = SetupTimelineWorld();
    const std::string text(reinterpret_cast<const char*>(data), size);
    OpenInput(w);
    VXTimeline* timeline = w.timeline;

    const char* print = std::getenv("VX_FUZZ_PRINT_COPY");
    auto printClipboard = [] {
        std::printf("%s\n", GetClipboardText().c_str());
        std::fflush(stdout);
        std::_Exit(0);
    };
    VMarker* marker = timeline->AddMarkerAt(12.0);
    if (print && std::strcmp(print, "timeline") == 0)
    {
        w.manager->CopyTimeline();
        printClipboard();
    }
    VLayer* patched = AddLayer(w, 10.0f, 20.0f, 0);
    VLayer* plain = AddLayer(w, 40.0f, 15.0f, 1);
    if (patched) patched->SetDmxAddress(1, 1);
    if (plain && plain->variables)
        if (VVariable* v = plain->variables->AddVariableOfType(plain->variables->FindGroup("Custom"), VariableType_Float))
            v->Name.SetText("Level");
    w.undo->ClearHistory();

    if (print)
    {
        // "marks": the section and the marker; "layer": the layer with a variable of its own;
        // anything else: every element.
        timeline->ClearSelection();
        const bool marks = std::strcmp(print, "marks") == 0, layer = std::strcmp(print, "layer") == 0;
        if (!marks && patched && !layer) timeline->SelectElement(patched);
        if (!marks && plain) timeline->SelectElement(plain);
        if (!layer && marker) timeline->SelectElement(marker);
        if (!layer)
            for (VXSection* s : timeline->Sections.Items()) timeline->SelectElement(s);
        w.manager->CopyTimelineContent();
        printClipboard();
    }

    // Ctrl+V on the lanes: the elements land at the pointer; the step is kept only when
    // something was pasted.
    SetClipboardText(text);
    GetTimelineEditorPointer().time = 100.0f;
    GetTimelineEditorPointer().lane = 1.0f;
    w.undo->BeginTransaction("Pasting movables from clipboard");
    const bool pasted = w.manager->PasteTimelineContent();
    w.undo->EndTransaction(pasted);
    if (pasted) CheckParses(GetClipboardText(), "copy after paste");

    // The same text as a whole timeline pasted into the group.
    SetClipboardText(text);
    w.undo->BeginTransaction("Paste timeline");
    VXTimeline* copy = w.manager->PasteTimeline(w.group);
    w.undo->EndTransaction(copy != nullptr);
    if (copy)
    {
        w.manager->FocusTimeline(copy);
        SetClipboardText("");
        w.manager->CopyTimeline();
        CheckParses(GetClipboardText(), "copied timeline");
    }

    UndoAndRedo(w, 2);
    CloseInput(w);
    return 0;
}
