// The cluster machine whose undo record is being applied right now. The receiver of a peer's
// record sets it around ApplyUndoRecord, so that handlers of events that touch files on this
// machine can tell who asked; null while local records (undo, redo) are applied.
#pragma once

class MachineEntry;

const MachineEntry* CurrentUndoRecordSender();

// The sender's entry is about to be destroyed while its record is applied (a record that removes
// the machine that sent it): the rest of the record is applied for a copy of its identity (role,
// names, address), so that nothing reaches into the destroyed entry and a peer's record still
// counts as that peer's. Nothing happens for an entry that is not the current sender.
void UndoRecordSenderDeparts(const MachineEntry& entry);

class ScopedUndoRecordSender
{
public:
    explicit ScopedUndoRecordSender(const MachineEntry* sender);
    ~ScopedUndoRecordSender();
    ScopedUndoRecordSender(const ScopedUndoRecordSender&) = delete;
    ScopedUndoRecordSender& operator=(const ScopedUndoRecordSender&) = delete;

private:
    const MachineEntry* mPrevious;
};
