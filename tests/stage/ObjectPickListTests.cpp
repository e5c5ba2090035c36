// A stage-object pin's pick list, open in real Dear ImGui frames, while the Objects window
// deletes an object it lists: the list follows the stage and never hands out the gone object.
#include "stage/StageTestKit.h"

#include "core/object/MasterObjectList.h"
#include "graph/pins/StageReferencePins.h"
#include "stage/ObjectsWindow.h"
#include "ui/UiTestKit.h"

#include <imgui_internal.h>

#include <string>

namespace
{
using stagetest::StageTest;
using stagetest::TestObject;

class ObjectPickListTest : public StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        context = CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext(context);
        StageTest::TearDown();
    }
    // One frame of a panel holding the pin's box, the mouse at `mouse`; what the frame drew
    // (the box and its open list) as Dear ImGui logs it. The log goes out as clipboard text
    // when the first window it spans ends (the list's, while it is open).
    void Frame(VObjectReferenceInputBase& pin, ImVec2 mouse, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.SetClipboardTextFn = [](void* into, const char* text) { *static_cast<std::string*>(into) += text; };
        io.ClipboardUserData = &drawn;
        drawn.clear();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(500, 500));
        ImGui::Begin("Node");
        ImGui::LogToClipboard();
        pin.DrawValueWidget(nullptr, ImVec2(0, 0), 0);
        boxMin = ImGui::GetItemRectMin();
        boxMax = ImGui::GetItemRectMax();
        ImGui::End();
        ImGui::Render();
    }
    void Idle(VObjectReferenceInputBase& pin) { Frame(pin, ImVec2(-100, -100), false); }
    void Click(VObjectReferenceInputBase& pin, ImVec2 at)
    {
        Frame(pin, at, false);
        Frame(pin, at, true);
        Frame(pin, at, false);
    }
    ImVec2 Box() const { return ImVec2((boxMin.x + boxMax.x) / 2, (boxMin.y + boxMax.y) / 2); }
    // The centre of row k of the open list: the filter field, "None", then one line per object,
    // a spacing of 8 apart (what the value widgets push); off screen when no list is open.
    static ImVec2 Row(int k)
    {
        ImGuiWindow* popup = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if ((w->Flags & ImGuiWindowFlags_Popup) && w->Active && w->WasActive) popup = w;
        if (!popup) return ImVec2(-100, -100);
        const float line = ImGui::GetFontSize();
        const ImVec2 start = popup->DC.CursorStartPos;
        return ImVec2(start.x + 10.0f, start.y + k * (line + 8.0f) + line / 2);
    }

    ImGuiContext* context = nullptr;
    ImVec2 boxMin, boxMax;
    std::string drawn;
};
}  // namespace

// The Objects window deletes an object while a "Viewport object" input's list is open: from the
// next frame on the list no longer shows it, a click where its row was picks nothing, and the
// object that stays can still be picked.
TEST_F(ObjectPickListTest, AnObjectDeletedWhileTheListIsOpenIsNeitherShownNorPicked)
{
    TestObject* alpha = Add(11, glm::vec3(0.0f), "Alpha");
    TestObject* omega = Add(11, glm::vec3(1.0f), "Omega");
    const uint32_t omegaId = omega->VXId();
    VFullElementInput pin("Object", nullptr, 0);

    Idle(pin);
    Click(pin, Box());
    Idle(pin);
    ASSERT_NE(drawn.find("Alpha"), std::string::npos) << drawn;
    ASSERT_NE(drawn.find("Omega"), std::string::npos) << drawn;
    const ImVec2 omegaRow = Row(3);

    // Delete in the Objects window, one undo step, while the list stays open.
    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(omega, false, false);
    DeleteSelectionAsUndoStep();
    ASSERT_EQ(FindObjectById(omegaId), nullptr) << "the object is gone";

    Idle(pin);
    EXPECT_NE(drawn.find("Alpha"), std::string::npos) << drawn;
    ASSERT_EQ(drawn.find("Omega"), std::string::npos) << "the deleted object is still listed:\n" << drawn;
    Click(pin, omegaRow);
    EXPECT_EQ(pin.reference.Value(), nullptr) << "a click where its row was picks nothing";
    // A click below the shorter list lands outside it and closes it; the box opens it again.
    if (Row(2).x < 0)
    {
        Click(pin, Box());
        Idle(pin);
    }
    Click(pin, Row(2));
    EXPECT_EQ(pin.reference.Value(), static_cast<ViewportActor*>(alpha));
}
