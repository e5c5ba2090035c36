#include "core/object/UndoRecordSender.h"

namespace
{
// Records are applied on the main thread only.
const MachineEntry* gSender = nullptr;
}

const MachineEntry* CurrentUndoRecordSender() { return gSender; }

ScopedUndoRecordSender::ScopedUndoRecordSender(const MachineEntry* sender) : mPrevious(gSender) { gSender = sender; }

ScopedUndoRecordSender::~ScopedUndoRecordSender() { gSender = mPrevious; }
