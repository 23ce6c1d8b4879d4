#pragma once
// Real pointer and keyboard input for tests, through the X server's XTEST extension: what a
// person's mouse and keys would do at a point of the screen.

namespace veskmurl::browser::testing
{
// Moves the pointer to screen point (x, y) and clicks the first button there.
bool clickAt (int x, int y);
// Presses and releases the key that types the given character (letters and digits).
bool typeCharacter (char c);
} // namespace veskmurl::browser::testing
