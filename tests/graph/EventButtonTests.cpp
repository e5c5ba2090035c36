// The event button and the node properties section, pressed in real Dear ImGui frames.
#include "GraphTestKit.h"

#include "ui/HeadlessImGui.h"

namespace
{
using EventButtonTest = GraphTest;

// Draws inside one window and clicks the centre of the last item the draw call makes.
struct Clicker
{
    HeadlessImGui ui;
    ImVec2 centre{-1.0f, -1.0f};

    void Frame(const std::function<void()>& draw, bool down, ImVec2 at)
    {
        ui.Mouse(at, down);
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::SetNextWindowSize(ImVec2(400, 400));
            ImGui::Begin("panel");
            draw();
            ImGui::End();
        });
    }
    // One frame to lay out, then press and release over the item.
    void Click(const std::function<void()>& draw, const std::function<ImVec2()>& where)
    {
        Frame(draw, false, ImVec2(-100, -100));
        centre = where();
        Frame(draw, false, centre);
        Frame(draw, true, centre);
        Frame(draw, false, centre);
    }
};
} // namespace

TEST_F(EventButtonTest, PressingTheButtonTriggersOnlyWhileTheLayerPlays)
{
    TestNode* node = MakeNode();
    TestLayer layer;
    node->layer = &layer;
    struct Case
    {
        bool playing;
        int counter;
    } cases[] = {{true, 1}, {false, 0}};
    for (const Case& c : cases)
    {
        layer.playing = c.playing;
        VXEventInput event(node, 0);
        Clicker clicker;
        ImVec2 min, max;
        auto draw = [&] {
            event.DrawValueWidget(nullptr, ImVec2(0, 0), 0);
            min = ImGui::GetItemRectMin();
            max = ImGui::GetItemRectMax();
        };
        clicker.Click(draw, [&] { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); });
        EXPECT_FLOAT_EQ(max.x - min.x, 120.0f);
        EXPECT_FLOAT_EQ(max.y - min.y, 24.0f);
        EXPECT_EQ(event.counter, c.counter) << c.playing;
    }
}

TEST_F(EventButtonTest, ShowCheckboxCommitsAnUndoableEditAndOpensTheNotesField)
{
    TestNode* node = MakeNode();
    undo->ClearHistory();
    Clicker clicker;
    ImVec2 min, max;
    bool notesField = false;
    auto draw = [&] {
        node->DrawProperties();
        // The checkbox is the last item unless the notes field, three lines high, follows it.
        float height = ImGui::GetItemRectSize().y;
        notesField = height == ImGui::GetTextLineHeight() * 3.0f;
        if (!notesField)
        {
            min = ImGui::GetItemRectMin();
            max = ImGui::GetItemRectMax();
        }
    };
    clicker.Click(draw, [&] { return ImVec2(min.x + 8, (min.y + max.y) / 2); });
    EXPECT_TRUE(node->ShowNotes.Value());
    EXPECT_TRUE(notesField);
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_TRUE(undo->Undo());
    EXPECT_FALSE(node->ShowNotes.Value());
}
