// Undo and redo that take away a timeline, a timeline group or a variable group tell the rest
// of the program first, as the user's own removal does: holders nobody records (the GDTF
// overview's selection, a drag under way) let go of the
// object before it is deleted.
#include "app/dmx/export/ExportRegistration.h"
#include "app/project/ProjectManager.h"
#include "assets/AssetFactory.h"
#include "assets/AssetKinds.h"
#include "assets/AssetsRegistration.h"
#include "assets/VAsset.h"
#include "variables/ObjectReferenceVariables.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/DragDropState.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "support/ObjectWorldKit.h"
#include "support/TestFolders.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineObjectUndo.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
class UndoRemovalNoticeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        SetProjectTimecodeRate(25.0f);
        SetProjectManager(&pm);
        registrar = worldtest::VariablesAndLogicRegistrar();
        registrar->Register(Subsystem_TimelineManager, RegisterTimelineObjectUndo);
        registrar->Register(Subsystem_Dmx, RegisterDmxExports, UnregisterDmxExports);
        manager = CreateTimelineManager();
        ASSERT_NE(manager, nullptr);
        manager->CreateDefaultContent();
        timeline = manager->GetFocusedTimeline();
        ASSERT_NE(timeline, nullptr);
        group = manager->FindGroupOf(timeline);
        ASSERT_NE(group, nullptr);
        if (!GetGlobalVariableList()) CreateGlobalVariableList()->CreateDefaultGlobalGroup();
        undo->ClearHistory();
    }
    void TearDown() override
    {
        ClearDragPayload();
        pm.gdtfSelection.Clear();
        DestroyTimelineManager();
        DestroyGlobalVariableList();
        worldtest::CloseObjectWorld(registrar, undo);
        SetProjectManager(nullptr);
        SetProjectTimecodeRate(60.0f);
    }

    // The timeline's inspector button and the group's menu entry that open the overview.
    void ExportPersonalityOf(VXTimeline* t) { TimelineGdtfExportHook()(*t); }
    void ExportPersonalityOf(VXTimelineGroup* g) { GetTimelineGroupHooks().exportPersonality(g); }

    vxtest::ScopedAppFolders apps;
    ProjectManager pm;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    TimelineManager* manager = nullptr;
    VXTimeline* timeline = nullptr;
    VXTimelineGroup* group = nullptr;
};

template <class T>
bool Holds(const std::vector<T*>& list, const void* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}
} // namespace

// The overview was opened for a timeline or group whose making (or removal, on redo) is then
// taken back: the overview's selection lets go of it.
TEST_F(UndoRemovalNoticeTest, TheGdtfOverviewLetsGoOfATimelineOrGroupThatUndoTakesAway)
{
    enum class Made { TimelineUndone, GroupUndone, TimelineRemovalRedone, GroupRemovalRedone };
    for (Made made : {Made::TimelineUndone, Made::GroupUndone, Made::TimelineRemovalRedone, Made::GroupRemovalRedone})
    {
        SCOPED_TRACE(static_cast<int>(made));
        undo->BeginTransaction("Add");
        VXTimeline* addedTimeline = nullptr;
        VXTimelineGroup* addedGroup = nullptr;
        if (made == Made::TimelineUndone || made == Made::TimelineRemovalRedone)
            addedTimeline = group->CreateTimelineInGroup("Encore");
        else
        {
            addedGroup = manager->CreateGroup();
            addedTimeline = addedGroup->Timelines.Items().front();
        }
        undo->EndTransaction(true);
        const uint32_t timelineId = addedTimeline->VXId();
        const uint32_t groupId = addedGroup ? addedGroup->VXId() : 0;

        if (made == Made::TimelineRemovalRedone || made == Made::GroupRemovalRedone)
        {
            undo->BeginTransaction("Remove");
            if (addedGroup) manager->RemoveGroup(addedGroup);
            else manager->RemoveTimeline(addedTimeline);
            undo->EndTransaction(true);
            ASSERT_TRUE(undo->Undo());
            addedTimeline = dynamic_cast<VXTimeline*>(FindObjectById(timelineId));
            addedGroup = groupId ? dynamic_cast<VXTimelineGroup*>(FindObjectById(groupId)) : nullptr;
            ASSERT_NE(addedTimeline, nullptr);
            if (groupId)
            {
                ASSERT_NE(addedGroup, nullptr);
            }
        }
        if (addedGroup) ExportPersonalityOf(addedGroup);
        else ExportPersonalityOf(addedTimeline);
        ASSERT_FALSE(pm.gdtfSelection.Empty());
        const void* chosen = addedGroup ? static_cast<const void*>(addedGroup) : addedTimeline;

        if (made == Made::TimelineRemovalRedone || made == Made::GroupRemovalRedone) ASSERT_TRUE(undo->Redo());
        else ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(FindObjectById(timelineId), nullptr);
        EXPECT_FALSE(Holds(pm.gdtfSelection.timelines, chosen));
        EXPECT_FALSE(Holds(pm.gdtfSelection.timelineGroups, chosen));
        EXPECT_TRUE(pm.gdtfSelection.Empty());
        EXPECT_EQ(manager->GetFocusedTimeline(), timeline);
        pm.gdtfSelection.Clear();
        undo->ClearHistory();
    }
}

// A variable group dragged out of the variables table: undoing its making (or redoing its
// removal) while the drag is under way ends the drag.
TEST_F(UndoRemovalNoticeTest, UndoThatTakesAVariableGroupAwayEndsItsDrag)
{
    VVariableList* globals = GetGlobalVariableList();
    ASSERT_NE(globals, nullptr);
    for (bool redoOfRemoval : {false, true})
    {
        SCOPED_TRACE(redoOfRemoval);
        const size_t groups = globals->GroupList().size();
        undo->BeginTransaction("Add group");
        VVariableSubList* added = globals->CreateSubList("Cues");
        undo->EndTransaction(true);
        const uint32_t id = added->VXId();
        if (redoOfRemoval)
        {
            undo->BeginTransaction("Remove group");
            globals->DeleteGroup(added, true);
            undo->EndTransaction(true);
            ASSERT_EQ(FindObjectById(id), nullptr);
            ASSERT_TRUE(undo->Undo());
            added = dynamic_cast<VVariableSubList*>(FindObjectById(id));
            ASSERT_NE(added, nullptr);
        }
        SetDragPayload(added);
        if (redoOfRemoval) ASSERT_TRUE(undo->Redo());
        else ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(FindObjectById(id), nullptr);
        EXPECT_EQ(globals->GroupList().size(), groups);
        EXPECT_EQ(DragDropState().payload, nullptr);
        ClearDragPayload();
        undo->ClearHistory();
    }
}

// An asset that an undo takes away (its import undone, here or on the machine that imported
// it) is announced first: an asset variable set to it by a machine's record, which this
// history never saw, lets go of it instead of keeping the deleted asset.
TEST_F(UndoRemovalNoticeTest, UndoThatTakesAnAssetAwayLetsItsHoldersGoOfIt)
{
    RegisterAssetClasses();
    struct Unregister
    {
        ~Unregister() { UnregisterAssetClasses(); }
    } unregister;
    vxtest::TempFolder folder;
    VVariableList* globals = GetGlobalVariableList();
    ASSERT_NE(globals, nullptr);
    ASSERT_FALSE(globals->GroupList().empty());
    auto* variable = dynamic_cast<VAssetVariable*>(globals->GroupList().front()->AddAssetVariable(AssetKind_Video));
    ASSERT_NE(variable, nullptr);
    undo->ClearHistory();

    undo->BeginTransaction("Import");
    VAsset* asset = CreateAssetForFile(folder.Path() / "clip.mp4");
    ASSERT_NE(asset, nullptr);
    undo->RecordObjectCreated(*asset);
    undo->EndTransaction(true);
    const uint32_t id = asset->VXId();
    // Applied as a machine's record is: the value is there, the local history has no step.
    variable->SetAsset(asset, true);
    ASSERT_EQ(variable->Asset(), asset);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(variable->Asset(), nullptr);
    undo->ClearHistory();
}
