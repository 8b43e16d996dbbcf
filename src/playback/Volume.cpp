// Volume and balance.
#include "shell/Form1.h"

void Form1::Slider2_Scroll() {}
void Form1::Slider3_Scroll() {}
