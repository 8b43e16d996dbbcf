// The main window's shape, dragging and window commands.
#include "shell/Form1.h"

// The body is empty, as are those of the Form1 members below, so calling them has no effect on the
// window.
void Form1::Formar() {}
void Form1::Form_MouseDown(int, float, float) {}
void Form1::Form_MouseMove(int, float, float) {}
void Form1::Form_MouseUp(int, float, float) {}
void Form1::EmpezarMover(int, float, float) {}
void Form1::MoverVentana(int, float, float) {}
void Form1::mminimize_Click() {}
void Form1::montop_Click() {}
void Form1::msearch_Click() {}
void Form1::mabout_Click() {}
