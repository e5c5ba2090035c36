// The "Quick tips" tool window: the topic of the info icon last clicked, a link to the user
// guide's page for it and the topic's keyboard shortcuts from the list the web services keep
// in the cache folder ("shortcuts.data").
#pragma once

#include <string>
#include <vector>

struct ShortcutEntry
{
    std::string shortcut;  // the key combination
    std::string desc;
};
struct ShortcutGroup
{
    std::string name;
    std::vector<ShortcutEntry> entries;
};
struct ShortcutTopic
{
    std::string name;
    std::vector<ShortcutGroup> groups;
};

struct QuickTipsState
{
    // The topic of the last OpenQuickTips; empty at start. Kept as a copy: callers pass the
    // names of windows that may close before the next frame.
    std::string topic;
    bool hasTopic = false;
    // The user guide's address for the topic; empty when no link is registered for it.
    std::string link;
    std::vector<ShortcutTopic> shortcutTopics;
};
QuickTipsState& GetQuickTipsState();

// The registry index of the window ("QUICK TIPS").
constexpr int kQuickTipsWindow = 25;

// The link key of a topic: its characters up to the first blank, lower-cased ("Mesh Warp
// Node" gives "mesh").
std::string QuickTipsLinkKey(const char* topic);
// Opens the window on the topic (caller is not used): the link looked up, the window opened,
// un-collapsed and focused.
void OpenQuickTips(const void* caller, const char* topic);
// What the window shows between its begin and end.
void DrawHelpWindowBody();
// Reads "shortcuts.data" of the program-data cache folder into the topic list; false when the
// file is missing or no JSON object. A successful read replaces the list.
bool LoadShortcutsList();
