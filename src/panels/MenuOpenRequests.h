// One-shot requests to drop down a main-menu menu as if it had been clicked: the keyboard sets
// them (Alt+F, Alt+E, Alt+W, Alt+T) and the menu bar clears each when it opens its menu.
#pragma once

struct MenuOpenRequests
{
    bool file = false;
    bool edit = false;
    bool window = false;
    bool tools = false;
};

inline MenuOpenRequests& GetMenuOpenRequests()
{
    static MenuOpenRequests requests;
    return requests;
}
