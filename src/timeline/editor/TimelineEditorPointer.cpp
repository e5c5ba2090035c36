#include "timeline/editor/TimelineEditorPointer.h"

TimelineEditorPointer& GetTimelineEditorPointer()
{
    static TimelineEditorPointer pointer;
    return pointer;
}
