// Adding files: the open button's menu.
#include "shell/Form1.h"

void Form1::Image1_MouseUp(int) {}
void Form1::mfile_Click() {}
void Form1::mdirectory_Click() {}
