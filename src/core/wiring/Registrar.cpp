/*
 * Stores what the subsystems declare while their registration functions run, for other code to
 * read back by row, section, stage, step or window. Register sets the current subsystem, and
 * sections, stages, resets and window bodies take their owner from it, so these calls belong
 * inside a registration. Undo handlers, removal listeners and selection clearers are passed
 * straight on, and only their keys are kept so that the destructor can take them back.
 */
#include "core/wiring/Registrar.h"

#include "core/wiring/Subsystems.h"

#include <algorithm>

Registrar::~Registrar()
{
    // Withdrawals go by key alone, so whatever is installed under a kind, step or bit at this
    // moment is removed, whoever set it last.
    for (int32_t kind : mUndoKinds) UnregisterObjectUndoHandlers(kind);
    for (RemovalStep step : mRemovalSteps) SetRemovalListener(step, nullptr);
    for (uint32_t bit : mSelectionBits) SetSelectionClearer(bit, nullptr);
    for (auto it = mUnregistrations.rbegin(); it != mUnregistrations.rend(); ++it) (*it)();
}

void Registrar::Register(int subsystem, const Registration& registration, Unregistration unregister)
{
    // Registrations may nest: the outer subsystem becomes the owner again once the inner call is
    // done.
    const int previous = mCurrent;
    mCurrent = subsystem;
    // Marked before the registration runs, so IsBuilt already answers yes inside it. A number
    // outside 1 to 31 still registers but never counts as built.
    if (subsystem > 0 && subsystem < static_cast<int>(mBuilt.size())) mBuilt[static_cast<std::size_t>(subsystem)] = true;
    if (registration) registration(*this);
    if (unregister) mUnregistrations.push_back(std::move(unregister));
    mCurrent = previous;
}

bool Registrar::IsBuilt(int subsystem) const
{
    return subsystem > 0 && subsystem < static_cast<int>(mBuilt.size()) && mBuilt[static_cast<std::size_t>(subsystem)];
}

bool Registrar::RunAll(const RowBinding& binding)
{
    for (const Step& body : binding.bodies) body();
    // Tells whether anything was bound, not whether the bodies succeeded.
    return !binding.bodies.empty();
}

void Registrar::Controller(ControllerRow row, Step create) { mControllers[Index(row)].bodies.push_back(std::move(create)); }
void Registrar::Update(UpdateRow row, Step body) { mUpdates[Index(row)].bodies.push_back(std::move(body)); }

void Registrar::UpdateFirst(UpdateRow row, Step body)
{
    auto& bodies = mUpdates[Index(row)].bodies;
    // Two bodies added this way run in reverse order of their calls.
    bodies.insert(bodies.begin(), std::move(body));
}
void Registrar::Shutdown(ShutdownRow row, Step body) { mShutdowns[Index(row)].bodies.push_back(std::move(body)); }
void Registrar::Awaiting(ControllerRow row, const char* what) { mControllers[Index(row)].awaiting = what; }
void Registrar::Awaiting(UpdateRow row, const char* what) { mUpdates[Index(row)].awaiting = what; }
void Registrar::Awaiting(ShutdownRow row, const char* what) { mShutdowns[Index(row)].awaiting = what; }

void Registrar::Section(const std::string& key, SectionReader reader, SectionWriter writer, std::function<bool()> present)
{
    mSections.push_back({key, mCurrent, std::move(reader), std::move(writer), std::move(present)});
}

void Registrar::LoadStage(int stage, StageWork work) { mStages.push_back({stage, mCurrent, std::move(work)}); }

void Registrar::Reset(int step, Step work)
{
    // Kept in step order; equal steps keep their registration order.
    ResetEntry entry{step, mCurrent, std::move(work)};
    // The search finds the first entry with a greater step: with 10, 20, 20, 30 held, a new 20
    // goes in just before 30.
    auto at = std::upper_bound(mResets.begin(), mResets.end(), step,
                               [](int s, const ResetEntry& e) { return s < e.step; });
    mResets.insert(at, std::move(entry));
}

void Registrar::UndoHandlers(int32_t kind, ObjectUndoHandlers handlers)
{
    RegisterObjectUndoHandlers(kind, std::move(handlers));
    mUndoKinds.push_back(kind);
}

void Registrar::Removal(RemovalStep step, RemovalListener listener)
{
    SetRemovalListener(step, std::move(listener));
    mRemovalSteps.push_back(step);
}

void Registrar::SelectionSet(uint32_t bit, std::function<void()> clear)
{
    SetSelectionClearer(bit, std::move(clear));
    mSelectionBits.push_back(bit);
}

void Registrar::WindowBody(int window, Step draw) { mWindows.push_back({window, mCurrent, std::move(draw)}); }
