// Filtering and keyboard picking of the searchable list.
#include "ImGuiTextCapture.h"
#include "UiTestKit.h"

#include "ui/SearchableList.h"
#include <cstring>

#include <cstdio>

namespace
{
int a, b, c, d, e;

SearchableList MakeList()
{
    SearchableList list;
    list.AddItem({nullptr, "None"});
    list.AddItem({&a, "Camera 2"});
    list.AddItem({&b, "camera 12"});
    list.AddItem({&c, "Camera 3"});
    SearchableListGroup g;
    g.name = "Outputs";
    g.items = {{&d, "Left"}, {&e, "Right"}};
    list.AddItems(g);
    return list;
}

TEST(SearchableListFilter, WordsAndGroupNames)
{
    struct Case
    {
        const char* filter;
        uint64_t visible;
    } cases[] = {{"cam 2", 2}, {"CAM 2", 2}, {"outputs", 2}, {"right outputs", 1}, {"", 6}, {"zzz", 0}};
    for (const Case& k : cases)
    {
        SearchableList list = MakeList();
        list.currentValue = &a;
        list.ApplyFilter(k.filter);
        EXPECT_EQ(list.visibleCount, k.visible) << k.filter;
    }
    SearchableList list = MakeList();
    list.ApplyFilter("cam 2");
    EXPECT_TRUE(list.items[1].visible);
    EXPECT_TRUE(list.items[2].visible);
    EXPECT_FALSE(list.items[3].visible);
}

// Letters beyond ASCII match in either case, in the words and in the labels and group names.
TEST(SearchableListFilter, LettersBeyondAsciiIgnoreTheirCase)
{
    struct Case
    {
        const char* filter;
        uint64_t visible;
    } cases[] = {{"\xC3\x89T\xC3\x89", 1}, {"\xC3\xA9t\xC3\xA9", 1}, {"\xCE\xA3\xCE\x9A\xCE\x97\xCE\x9D\xCE\x97", 1},
                 {"\xD0\xA1\xD0\xA6\xD0\x95\xD0\x9D\xD0\x90", 1}, {"\xC3\x89t\xC3\xA9 \xCF\x83\xCE\xBA\xCE\xB7\xCE\xBD\xCE\xAE", 0}};
    for (const Case& k : cases)
    {
        SearchableList list;
        list.AddItem({&a, "\xC3\xA9t\xC3\xA9"});  // "été"
        SearchableListGroup g;
        g.name = "\xCF\x83\xCE\xBA\xCE\xB7\xCE\xBD\xCE\xB7";  // "σκηνη"
        g.items = {{&b, "\xD1\x81\xD1\x86\xD0\xB5\xD0\xBD\xD0\xB0"}};  // "сцена"
        list.AddItems(g);
        list.ApplyFilter(k.filter);
        EXPECT_EQ(list.visibleCount, k.visible) << k.filter;
    }
}

TEST(SearchableListFilter, CurrentValueHighlightOrCleared)
{
    SearchableList list = MakeList();
    list.currentValue = &c;
    list.SetFilter();
    EXPECT_EQ(list.selectedIndex, 3);
    int other = 0;
    list.currentValue = &other;
    list.SetFilter();
    EXPECT_EQ(list.selectedIndex, -1);
    EXPECT_EQ(list.currentValue, nullptr);
}

// Rows whose values went are dropped while the list is shown: the filter holds, the rows the
// keyboard moved to stay highlighted, and a current value that went is cleared.
TEST(SearchableListFilter, DroppedRowsKeepTheFilterAndTheHighlight)
{
    SearchableList list = MakeList();
    list.currentValue = &a;
    list.SetFilter();
    list.selectedIndex = 4;  // "Left", moved to with the keys
    EXPECT_FALSE(list.KeepItems([](const SearchableListItem&) { return true; })) << "nothing went";
    EXPECT_EQ(list.selectedIndex, 4);
    EXPECT_TRUE(list.KeepItems([](const SearchableListItem& row) { return row.value != &b; }));
    EXPECT_EQ(list.visibleCount, 5u);
    EXPECT_EQ(list.selectedIndex, 3) << "still on \"Left\"";
    EXPECT_EQ(list.currentValue, &a);

    // With a filter only the matching rows count; the current value's row goes with its value.
    std::snprintf(list.filter, sizeof list.filter, "%s", "cam");
    list.SetFilter();
    ASSERT_EQ(list.visibleCount, 2u);
    EXPECT_TRUE(list.KeepItems([](const SearchableListItem& row) { return row.value != &a; }));
    EXPECT_EQ(list.visibleCount, 1u);
    EXPECT_EQ(list.currentValue, nullptr);
    EXPECT_EQ(list.selectedIndex, -1);
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_TRUE(list.items[1].visible) << "\"Camera 3\" still matches";
}

using SearchableListTest = UiFrameTest;

TEST_F(SearchableListTest, DownKeysStopAtTheEndAndEnterPicks)
{
    SearchableList list = MakeList();
    list.currentValue = &e;
    list.SetFilter();
    ASSERT_EQ(list.selectedIndex, 5);
    const void* picked = nullptr;
    bool result = false;
    auto draw = [&] { result = list.Draw(&picked); };
    Frame(draw);
    Key(UiKey_Down, true);
    Frame(draw);
    Key(UiKey_Down, false);
    EXPECT_EQ(list.selectedIndex, 5);
    Key(UiKey_Up, true);
    Frame(draw);
    Key(UiKey_Up, false);
    EXPECT_EQ(list.selectedIndex, 4);
    Key(UiKey_Enter, true);
    Frame(draw);
    Key(UiKey_Enter, false);
    EXPECT_TRUE(result);
    EXPECT_EQ(picked, &d);
    EXPECT_EQ(list.currentValue, &d);
}
}  // namespace

// What the user types into the focused filter field narrows the rows at once; Enter with no row
// highlighted picks nothing; Up from no highlight goes to the first row and stays there; the
// field takes 31 characters at most.
TEST_F(SearchableListTest, TypedWordsNarrowTheRowsAndEnterWithoutAHighlightPicksNothing)
{
    SearchableList list = MakeList();
    list.currentValue = nullptr;
    list.focusRequest = true;
    list.SetFilter();
    ASSERT_EQ(list.selectedIndex, 0) << "the None row holds the null value";
    const void* picked = &a;
    bool result = false;
    auto draw = [&] { result = list.Draw(&picked) || result; };
    Frame(draw);
    EXPECT_FALSE(list.focusRequest);
    Frame(draw);  // the field has the keyboard from this frame on
    Type("cam 2");
    Frame(draw);
    EXPECT_STREQ(list.filter, "cam 2");
    EXPECT_EQ(list.visibleCount, 2u);
    EXPECT_EQ(list.selectedIndex, -1);
    Key(UiKey_Enter, true);
    Frame(draw);
    Key(UiKey_Enter, false);
    Frame(draw);
    EXPECT_FALSE(result);
    EXPECT_EQ(picked, &a) << "nothing was written";
    for (int i = 0; i < 2; ++i)
    {
        Key(UiKey_Up, true);
        Frame(draw);
        Key(UiKey_Up, false);
        Frame(draw);
        EXPECT_EQ(list.selectedIndex, 0) << i;
    }
    list.focusRequest = true;
    Frame(draw);
    Frame(draw);
    Type("0123456789012345678901234567890123456789");
    Frame(draw);
    EXPECT_EQ(std::strlen(list.filter), 31u);
}

// Names are shown as they are: an object or group named with "##" or "###" is no label markup.
TEST_F(SearchableListTest, NamesHoldingLabelMarkupAreShownWhole)
{
    SearchableList list;
    list.AddItem({&a, "Wall ##left"});
    list.AddItem({&b, "Beamer ###7"});
    SearchableListGroup g;
    g.name = "Out ##puts";
    g.items = {{&d, "Floor"}};
    list.AddItems(g);
    list.SetFilter();
    const void* picked = nullptr;
    std::string text;
    Frame([&] { text = TextDrawnBy([&] { list.Draw(&picked); }); });
    for (const char* name : {"Wall ##left", "Beamer ###7", "Out ##puts"})
        EXPECT_NE(text.find(name), std::string::npos) << name << " in:\n" << text;
    list.ApplyFilter("##puts");
    EXPECT_EQ(list.visibleCount, 1u) << "the group name is matched as written";
}
