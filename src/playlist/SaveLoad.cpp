// Saving and loading playlists.
#include "shell/Form1.h"

void Form1::Image13_MouseUp(int) {}
void Form1::Seguro() {}
void Form1::Image14_MouseUp(int) {}
