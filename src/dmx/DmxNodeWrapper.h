// The DMX output node object (kind 9): one receiver on the lighting network that this machine
// feeds. It owns the node record the send thread reads and shows the record's fields as
// properties, so that table edits are undone and reach peers like any other edit. Also the
// node list's edits that the "DMX out" window and the scan make: manual add, delete and the
// port count.
#pragma once

#include "core/object/VXObject.h"
#include "dmx/DmxStreamController.h"
#include "dmx/VXForeignProperty.h"

#include <string>
#include <vector>

namespace vxdmx
{
inline constexpr uint32_t kDmxNodesPropertyId = 136;
inline constexpr uint32_t kDmxNodeEnabledPropertyId = 140;
inline constexpr uint32_t kDmxNodeNamePropertyId = 141;
inline constexpr uint32_t kDmxNodeIpPropertyId = 142;
inline constexpr uint32_t kDmxNodePortsPropertyId = 143;
inline constexpr uint32_t kDmxNodeWorkOnPropertyId = 220;

class DmxNodeWrapper : public VXObject
{
    // First: the properties below point into it.
    DmxNodeRecord mRecord;

public:
    DmxNodeWrapper(uint32_t id, const DmxNodeRecord& record);

    // "WorkOn" and the record's keys; the caller writes "VXId" and "VXType" first.
    void WriteJson(JsonWriter& writer) override;
    // Reads the record's keys into the record (silently): without "Protocol" nothing is read.
    void ReadRecordJson(const JsonValue& json);

    const DmxNodeRecord& Record() const { return mRecord; }
    DmxNodeRecord& Record() { return mRecord; }

    VXForeignValueProperty<bool> Enabled;
    VXForeignValueProperty<std::string> Name;
    VXForeignValueProperty<std::string> Ip;
    VXForeignCollectionProperty<int32_t> PortUniverses;
    VXForeignCollectionProperty<std::string> WorkOn;
};

// The send lock of the process-wide controller (null without one): every write of a node's
// record happens under it.
std::mutex* DmxNodeGuard();

// A node object for the record by the object-creation rules: the requested id unless a live
// object holds it, or a fresh one.
DmxNodeWrapper* CreateDmxNodeWrapper(uint32_t id, const DmxNodeRecord& record);
DmxNodeWrapper* CreateDmxNodeWrapperWithNewId(const DmxNodeRecord& record);
// A node from its JSON (the object-reference rules of the readers); null when its reference is
// invalid. "WorkOn" keeps only the data addresses of known machines.
DmxNodeWrapper* ReadDmxNodeWrapper(const JsonValue& json);

// "Art-Net Node" (protocol 0) or "sACN Node" (1) of "Add manually": a node on the selected
// interface with one port on universe 1, added in one undo step. Null without a controller.
DmxNodeWrapper* AddManualDmxNode(int32_t protocol);
// The table's bin button: the node leaves the list and is removed, in one undo step.
void DeleteDmxNode(DmxNodeWrapper* node);
// The port count of a set-up popup (an output node's, the sACN input node's): fewer ports erase
// from the end, more append ports whose universe is their 1-based position; one change group,
// made under the list's guard. Negative counts count as 0.
void SetDmxPortCount(VXForeignCollectionProperty<int32_t>& ports, int count);

// The machines (data addresses) that send to a node, as the "Run on" popup leaves them: the
// entries no longer wanted go and the new ones are appended, as one change group made under
// the list's guard; nothing when the list is already so.
void SetDmxNodeRunOn(DmxNodeWrapper& node, const std::vector<std::string>& machines);

// The undo handlers of kind 9.
bool RecreateDmxNodeForUndo(const JsonValue& data);
bool RemoveDmxNodeForUndo(const JsonValue& data);
}  // namespace vxdmx
