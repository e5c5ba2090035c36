#include "ui/dock/DockSettingsText.h"

#include <gtest/gtest.h>

namespace {

struct LineCase
{
    const char* written;    // as a file may hold it
    const char* canonical;  // as the dock layer writes it
};

const LineCase kLines[] = {
    {"DockSpace ID=0xE3F0A7A5 Window=0x5A92E297 Pos=0,22 Size=1920,995 Split=X",
     "DockSpace ID=0xE3F0A7A5 Window=0x5A92E297 Pos=0,22 Size=1920,995 Split=X"},
    // The workspace converter leaves two blanks after values captured with their blank.
    {"DockSpace ID=0xE3F0A7A5  Window=0x5A92E297  Pos=0,22  Size=1920,995  Split=X",
     "DockSpace ID=0xE3F0A7A5 Window=0x5A92E297 Pos=0,22 Size=1920,995 Split=X"},
    {"DockNode ID=0x00000002 Parent=0x00000001 SizeRef=1475,512 CentralNode=1 HiddenTabBar=1 Selected=0xA8041057",
     "DockNode ID=0x00000002 Parent=0x00000001 SizeRef=1475,512 CentralNode=1 HiddenTabBar=1 Selected=0xA8041057"},
    // Flags come out in the docking branch's order whatever order they were read in.
    {"  DockNode    ID=0x00000007 Parent=0x0000000B SizeRef=1328,269 Selected=0x3357E8F7 HiddenTabBar=1 NoResize=1",
     "DockNode ID=0x00000007 Parent=0x0000000B SizeRef=1328,269 NoResize=1 HiddenTabBar=1 Selected=0x3357E8F7"},
    {"DockNode ID=0x0000000C Parent=0x00000005 SizeRef=283,645 ", "DockNode ID=0x0000000C Parent=0x00000005 SizeRef=283,645"},
    {"DockNode ID=0x00000010 Pos=100,200 Size=300,400 Split=Y Unknown=5", "DockNode ID=0x00000010 Pos=100,200 Size=300,400 Split=Y"},
    // As the docking branch writes a line two levels deep, read with its CR LF line end.
    {"    DockNode  ID=0x00000004 Parent=0x00000002 SizeRef=698,179 Split=X\r\n",
     "DockNode ID=0x00000004 Parent=0x00000002 SizeRef=698,179 Split=X"},
    // The widest values of every field are written whole.
    {"DockSpace ID=0xFFFFFFFF Window=0xFFFFFFFF Pos=-2147483648,-2147483648 Size=-2147483648,-2147483648 Split=Y "
     "NoResize=1 CentralNode=1 NoTabBar=1 HiddenTabBar=1 NoWindowMenuButton=1 NoCloseButton=1 Selected=0xFFFFFFFF",
     "DockSpace ID=0xFFFFFFFF Window=0xFFFFFFFF Pos=-2147483648,-2147483648 Size=-2147483648,-2147483648 Split=Y "
     "NoResize=1 CentralNode=1 NoTabBar=1 HiddenTabBar=1 NoWindowMenuButton=1 NoCloseButton=1 Selected=0xFFFFFFFF"},
};

TEST(DockSettingsText, LinesReadAndWriteInCanonicalForm)
{
    for (const LineCase& c : kLines)
    {
        DockNode node;
        ASSERT_TRUE(ParseDockLine(c.written, node)) << c.written;
        EXPECT_EQ(FormatDockLine(node), c.canonical);
        DockNode again;
        ASSERT_TRUE(ParseDockLine(FormatDockLine(node).c_str(), again));
        EXPECT_EQ(FormatDockLine(again), c.canonical);
    }
}

TEST(DockSettingsText, FieldsOfANodeLine)
{
    DockNode node;
    ASSERT_TRUE(ParseDockLine("DockNode ID=0x00000009 Parent=0x00000004 SizeRef=947,513 Split=X Selected=0x5499F01E", node));
    EXPECT_EQ(node.id, 0x9u);
    EXPECT_EQ(node.parentId, 0x4u);
    EXPECT_EQ(node.sizeRef.x, 947);
    EXPECT_EQ(node.sizeRef.y, 513);
    EXPECT_EQ(node.split, DockSplit::X);
    EXPECT_EQ(node.selectedTabId, 0x5499F01Eu);
    EXPECT_FALSE(node.isDockSpace);
}

TEST(DockSettingsText, RejectsOtherLines)
{
    DockNode node;
    EXPECT_FALSE(ParseDockLine("Pos=0,22", node));
    EXPECT_FALSE(ParseDockLine("DockNode Parent=0x00000001", node));
    EXPECT_FALSE(ParseDockLine("DockNode ID=zz", node));
    EXPECT_FALSE(ParseDockLine("", node));
}

}  // namespace
