// The menu loop, teldir's only loop.
#ifndef TELDIR_CONSOLE_MENU_H
#define TELDIR_CONSOLE_MENU_H

/// The number of entries held, which is also the slot of the last one; it is read directly, and
/// changed only by main_menu.
extern const int& entry_count;

/// Starts with an empty directory and runs the menu until choice 6 or the end of input;
/// returns 0.
int main_menu();

#endif
