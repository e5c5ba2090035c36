#include "core/object/UndoRecordSender.h"

#include "core/util/MachineEntry.h"

#include <memory>
#include <vector>

namespace
{
// Records are applied on the main thread only.
const MachineEntry* gSender = nullptr;
int gDepth = 0;

// What stands for a sender whose entry went during its own record.
class DepartedSender final : public MachineEntry
{
public:
    explicit DepartedSender(const MachineEntry& entry)
        : mRole(entry.NodeRole()), mMachineName(entry.MachineName()), mGroupName(entry.GroupName()), mName(entry.Name()),
          mDataAddr(entry.DataAddr()), mPlayStateEditing(entry.PlayStateEditing())
    {
    }
    int32_t NodeRole() const override { return mRole; }
    const std::string& MachineName() const override { return mMachineName; }
    std::string GroupName() const override { return mGroupName; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mDataAddr; }
    // Its links went with the entry.
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return mPlayStateEditing; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    int32_t mRole;
    std::string mMachineName, mGroupName, mName, mDataAddr;
    bool mPlayStateEditing;
};

// The copies stay while any record is being applied: an outer scope may still name one.
std::vector<std::unique_ptr<DepartedSender>> gDeparted;
}  // namespace

const MachineEntry* CurrentUndoRecordSender() { return gSender; }

void UndoRecordSenderDeparts(const MachineEntry& entry)
{
    if (!gSender || gSender != &entry) return;
    gDeparted.push_back(std::make_unique<DepartedSender>(entry));
    gSender = gDeparted.back().get();
}

ScopedUndoRecordSender::ScopedUndoRecordSender(const MachineEntry* sender) : mPrevious(gSender)
{
    gSender = sender;
    ++gDepth;
}

ScopedUndoRecordSender::~ScopedUndoRecordSender()
{
    gSender = mPrevious;
    if (--gDepth == 0) gDeparted.clear();
}
