// Play, pause and stop.
#include "shell/Form1.h"

void Form1::Reproducir() {}
void Form1::Image2_MouseUp(int) {}
void Form1::Image3_MouseUp(int) {}
void Form1::Image4_MouseUp(int) {}
void Form1::List1_DblClick() {}
