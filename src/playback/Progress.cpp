// Progress, end of track and the time display.
#include "shell/Form1.h"

void Form1::Timer1_Timer() {}
void Form1::Timer6_Timer() {}
void Form1::MostrarTiempo() {}
void Form1::Slider1_Scroll() {}
void Form1::Slider1_MouseDown(int) {}
void Form1::Slider1_MouseUp(int) {}
void Form1::TiempO_Click() {}
