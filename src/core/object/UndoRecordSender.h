// The cluster machine whose undo record is being applied right now. The receiver of a peer's
// record sets it around ApplyUndoRecord, so that handlers of events that touch files on this
// machine can tell who asked; null while local records (undo, redo) are applied.
#pragma once

class MachineEntry;

const MachineEntry* CurrentUndoRecordSender();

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
