// An Editor machine that edits play states, with the cluster link recording what it sends:
// the transport requests (play state, jump) that reached the other machines, in order.
#pragma once

#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "support/StandInMachineEntry.h"
#include "timeline/VXTimeline.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>
#include <vector>

namespace editorrequest
{
class EditorMachine
{
public:
    EditorMachine()
    {
        link.enabled = true;
        SetClusterLink(&link);
        // Not connected to a Primary: such an Editor edits play states on its own.
        editor.SetRole(MachineRole_Editor);
        MachineEntryList().insert(MachineEntryList().begin(), &editor);
    }
    ~EditorMachine()
    {
        std::vector<MachineEntry*>& list = MachineEntryList();
        if (!list.empty() && list.front() == &editor) list.erase(list.begin());
        SetClusterLink(nullptr);
    }
    EditorMachine(const EditorMachine&) = delete;
    EditorMachine& operator=(const EditorMachine&) = delete;

    // The "Current" of every change record of the property sent so far, as JSON text.
    std::vector<std::string> Sent(uint32_t propertyId) const
    {
        std::vector<std::string> values;
        for (const SentClusterMessage& m : link.sent)
        {
            // "R|count|record"
            const size_t record = m.payload.find('|', 2);
            if (m.command != 10 || record == std::string::npos) continue;
            rapidjson::Document d;
            if (d.Parse(m.payload.c_str() + record + 1).HasParseError() || !d.IsObject() || !d.HasMember("UndoRedo"))
                continue;
            for (const auto& e : d["UndoRedo"].GetArray())
                if (e.IsObject() && e.HasMember("PropId") && e["PropId"].GetUint() == propertyId)
                {
                    rapidjson::StringBuffer text;
                    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
                    e["Data"]["Current"].Accept(writer);
                    values.push_back(text.GetString());
                }
        }
        return values;
    }
    std::vector<std::string> PlayStates() const { return Sent(TimelineProp_PlayStateRequest); }
    std::vector<std::string> Jumps() const { return Sent(TimelineProp_JumpTimecodeRequest); }

    RecordingClusterLink link;
    StandInMachineEntry editor;
};
}  // namespace editorrequest
