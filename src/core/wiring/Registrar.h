// The one way a subsystem plugs into the program. Each subsystem folder has one registration
// file with a function that declares, on a Registrar, everything the subsystem adds: its
// controllers at their places in the creation order, its per-frame and shut-down steps, its
// project-file sections, load-stage work and reset steps, its undo handlers per object kind,
// its removal and selection listeners and its tool-window bodies. The start-up runs the
// registration functions, then the machines that own each order (the start-up, the update,
// the project manager, the window registry) read what was declared here.
//
// A row of the fixed orders whose owner is built must be bound, or declared awaiting with the
// part of the owner that is not there yet; the start-up's wiring check reports any other.
#pragma once

#include "core/object/UndoApplier.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/ProgramSteps.h"

#include <array>
#include <cstdint>
#include <functional>
#include <rapidjson/fwd.h>
#include <string>
#include <vector>

class JsonWriter;

class Registrar
{
public:
    using Step = std::function<void()>;
    using SectionReader = std::function<void(const rapidjson::Value&)>;        // the section's value
    using SectionWriter = std::function<void(JsonWriter&, bool option)>;       // writes the value
    using StageWork = std::function<void(const rapidjson::Value&)>;            // the whole document
    using Registration = std::function<void(Registrar&)>;
    using Unregistration = std::function<void()>;

    Registrar() = default;
    // Undoes what was forwarded to the object model (undo handlers, removal and selection
    // listeners) and runs the unregistrations in reverse order.
    ~Registrar();
    Registrar(const Registrar&) = delete;
    Registrar& operator=(const Registrar&) = delete;

    // Runs one subsystem's registration; what it declares is credited to that subsystem, which
    // counts as built from now on. unregister unbinds its seams when the registrar goes.
    void Register(int subsystem, const Registration& registration, Unregistration unregister = nullptr);
    bool IsBuilt(int subsystem) const;
    int Current() const { return mCurrent; }

    // ---- the fixed orders -----------------------------------------------------------------
    // Several bodies may bind one row; they run in registration order.
    void Controller(ControllerRow row, Step create);
    void Update(UpdateRow row, Step body);
    // A body that runs before the bodies already bound to the row: a subsystem registered
    // later whose step must come first within the row.
    void UpdateFirst(UpdateRow row, Step body);
    void Shutdown(ShutdownRow row, Step body);
    // The row stays a placeholder until the named part of its owner is built.
    void Awaiting(ControllerRow row, const char* what);
    void Awaiting(UpdateRow row, const char* what);
    void Awaiting(ShutdownRow row, const char* what);

    struct RowBinding
    {
        std::vector<Step> bodies;
        std::string awaiting;  // non-empty: declared a placeholder, waiting for this
    };
    const RowBinding& Binding(ControllerRow row) const { return mControllers[Index(row)]; }
    const RowBinding& Binding(UpdateRow row) const { return mUpdates[Index(row)]; }
    const RowBinding& Binding(ShutdownRow row) const { return mShutdowns[Index(row)]; }
    // Runs the row's bodies; false when none is bound (a placeholder).
    bool Run(ControllerRow row) const { return RunAll(Binding(row)); }
    bool Run(UpdateRow row) const { return RunAll(Binding(row)); }
    bool Run(ShutdownRow row) const { return RunAll(Binding(row)); }

    // ---- project file ---------------------------------------------------------------------
    struct SectionEntry
    {
        std::string key;
        int owner = 0;
        SectionReader reader;
        SectionWriter writer;
        std::function<bool()> present;  // empty: always written
    };
    struct StageEntry
    {
        int stage = 0;
        int owner = 0;
        StageWork work;
    };
    struct ResetEntry
    {
        int step = 0;
        int owner = 0;
        Step work;
    };
    // A section of the project file by its key; the staged load reads it in the stage that
    // its key belongs to. Either function may be empty (read-only or write-only sections).
    // With `present`, the member is written only while it answers yes.
    void Section(const std::string& key, SectionReader reader, SectionWriter writer,
                 std::function<bool()> present = nullptr);
    // Work of a load stage that reads the whole document.
    void LoadStage(int stage, StageWork work);
    // A step of the project reset, by its number in the reset order.
    void Reset(int step, Step work);
    const std::vector<SectionEntry>& Sections() const { return mSections; }
    const std::vector<StageEntry>& LoadStages() const { return mStages; }
    const std::vector<ResetEntry>& Resets() const { return mResets; }

    // ---- object model: forwarded at once, undone with the registrar ------------------------
    void UndoHandlers(int32_t kind, ObjectUndoHandlers handlers);
    void Removal(RemovalStep step, RemovalListener listener);
    void SelectionSet(uint32_t bit, std::function<void()> clear);

    // ---- tool windows ---------------------------------------------------------------------
    struct WindowEntry
    {
        int window = 0;  // window registry index
        int owner = 0;
        Step draw;
    };
    void WindowBody(int window, Step draw);
    const std::vector<WindowEntry>& WindowBodies() const { return mWindows; }

private:
    template <typename Row>
    static std::size_t Index(Row row) { return static_cast<std::size_t>(row); }
    static bool RunAll(const RowBinding& binding);

    int mCurrent = 0;
    std::array<bool, 32> mBuilt{};
    std::vector<Unregistration> mUnregistrations;
    std::array<RowBinding, RowCount<ControllerRow>()> mControllers;
    std::array<RowBinding, RowCount<UpdateRow>()> mUpdates;
    std::array<RowBinding, RowCount<ShutdownRow>()> mShutdowns;
    std::vector<SectionEntry> mSections;
    std::vector<StageEntry> mStages;
    std::vector<ResetEntry> mResets;
    std::vector<WindowEntry> mWindows;
    std::vector<int32_t> mUndoKinds;
    std::vector<RemovalStep> mRemovalSteps;
    std::vector<uint32_t> mSelectionBits;
};
