// Requests to open a menu of the main menu bar, raised by the Alt keys and taken by the bar
// when it draws its menus.
#pragma once

struct MenuOpenRequests { bool file = false; bool edit = false; bool window = false; bool tools = false; };

inline MenuOpenRequests& GetMenuOpenRequests() { static MenuOpenRequests requests; return requests; }
