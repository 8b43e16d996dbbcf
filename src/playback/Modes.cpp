// Play modes and track advance.
#include "shell/Form1.h"

void Form1::Image6_MouseDown(int) {}
void Form1::Image9_MouseDown(int) {}
void Form1::Image12_MouseDown(int) {}
void Form1::Command2_Click() {}
void Form1::irSiguiente() {}
void Form1::alAzar() {}
