#pragma once
// Real pointer and keyboard input for tests, through the X server's XTEST extension: what a
// person's mouse and keys would do at a point of the screen.

namespace veskmurl::browser::testing
{
// Moves the pointer to screen point (x, y) and clicks a button there (1 left, 3 right).
bool clickAt (int x, int y, unsigned int button = 1);
// Presses the left button at (x0, y0), moves to (x1, y1) in `steps` motions (calling between()
// after each, so the receiver sees a real drag over time) and releases it there.
bool dragFromTo (int x0, int y0, int x1, int y1, int steps, void (*between)());
// The number of mapped windows directly under the root (top-level windows and popup menus).
int countMappedTopLevelWindows();
// Presses and releases the key that types the given character (letters and digits).
bool typeCharacter (char c);
// Only presses (down) or only releases the key that types the given character, for a held key.
bool setCharacterKey (char c, bool down);
} // namespace veskmurl::browser::testing
