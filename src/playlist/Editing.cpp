// Playlist editing: clear, remove, keys and press on the list.
#include "shell/Form1.h"

void Form1::Image7_MouseUp(int) {}
void Form1::Image8_MouseUp(int) {}
void Form1::List1_KeyUp(int) {}
void Form1::List1_MouseDown(int) {}
