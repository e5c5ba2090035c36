// A real stage with the viewport window drawn in headless Dear ImGui frames, for the tests of
// stage objects made, copied and opened from the viewport: the viewport's creation bound, its
// camera looking at the origin, the gestures of PopupInput over it, and the steps those tests
// share (the add menu's item chosen, a copy pasted as one undo step).
#pragma once

#include "ui/HeadlessImGui.h"
#include "ui/PopupInputKit.h"
#include "stage/objects/ObjectsTestKit.h"

#include "core/object/UndoController.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "ui/CapturedLog.h"
#include "ui/UiStyle.h"
#include "panels/ViewportAddMenu.h"
#include "panels/ViewportCreationBindings.h"
#include "panels/ViewportWindow.h"

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include <vector>

namespace vxtest
{
class ViewportFrameTest : public objectstest::ObjectsTest, protected PopupInput
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        UiScale = 1.0f;
        RegisterKinds();
        BindViewportCreation();
        SetStageViewport(&viewport);
        viewport.LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.0f, 0.0f});
    }
    void TearDown() override
    {
        GetObjectsWindow().ClearSelection();
        SetStageViewport(nullptr);
        UnbindViewportCreation();
        ObjectsTest::TearDown();
        UnregisterKinds();
    }
    // The kinds of stage object under test, registered before the viewport's creation is bound
    // and unregistered after the stage is gone.
    virtual void RegisterKinds() {}
    virtual void UnregisterKinds() {}
    // Drawn after the viewport window in every frame (the objects' own windows).
    virtual void DrawAfterViewport() {}

    // One frame of a 640 x 400 "Viewport" window at the top-left corner.
    void Frame() override
    {
        ui.Frame([this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportWindowBody();
            ImGui::End();
            DrawAfterViewport();
        });
    }
    std::vector<ViewportActor*> Objects() const { return root->ActorCollection.Items(); }
    // Where the viewport shows a world point, in screen pixels.
    ImVec2 ScreenOf(const glm::vec3& world)
    {
        glm::vec2 at(0.0f);
        EXPECT_TRUE(viewport.ProjectToScreen(world, at));
        return ImVec2(static_cast<float>(viewport.screenOrigin.x) + at.x,
                      static_cast<float>(viewport.screenOrigin.y) + at.y);
    }

    // A right click on the empty viewport opens its add menu and `item` is chosen there: the
    // one object the stage then holds, or null (with a failure) when the menu or the item was
    // missing, the choice was refused as not available or made anything but one object.
    ViewportActor* AddFromViewportMenu(const char* item)
    {
        CapturedLog log;
        Frame();
        Frame();
        Click(ImVec2(300.0f, 300.0f), 1);
        if (!PopupOpen(kViewportAddMenuPopup))
        {
            ADD_FAILURE() << "no add menu";
            return nullptr;
        }
        if (!ChooseInTopPopup(item))
        {
            ADD_FAILURE() << item << " is not in the add menu";
            return nullptr;
        }
        EXPECT_FALSE(log.Has("Viewport", "not available"));
        EXPECT_EQ(Objects().size(), 1u);
        return Objects().size() == 1u ? Objects()[0] : nullptr;
    }
    // The object alone selected, copied and pasted back as one undo step "Paste".
    void CopyAndPaste(ViewportActor& object)
    {
        ObjectsWindow& window = GetObjectsWindow();
        window.ClearSelection();
        window.SelectActor(&object, false, false);
        window.CopySelectionToClipboard(false);
        ASSERT_FALSE(GetClipboardText().empty());
        ScopedUndoStep step("Paste");
        window.PasteFromClipboard();
    }

    HeadlessImGui ui{ImVec2(1280, 800)};
    StageViewport viewport;
};
}  // namespace vxtest
