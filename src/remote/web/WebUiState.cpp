#include "remote/web/WebUiState.h"

#include "core/util/JsonWriter.h"
#include "graph/variables/VVariableList.h"
#include "timeline/editor/TimelineProjectFile.h"

bool BuildWebUiState(const std::string& /*request*/, std::string& text)
{
    text.clear();
    // One line: ": " after keys, "," between members, ", " between array elements, at most
    // five decimals, as the WebUI pages read it.
    JsonWriter w(text, JsonWriter::LiveEditStyle());
    w.StartObject();
    WriteTimelineStatusList(w);
    w.Key("Global.Variables");
    // The export's filter travels with this write only: a save running meanwhile still
    // writes every variable.
    if (VVariableList* list = GetGlobalVariableList())
        list->WriteGroups(w, true);
    else
    {
        w.StartArray();
        w.EndArray();
    }
    w.EndObject();
    return true;
}
