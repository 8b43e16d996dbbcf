/*
 * Builds a parentless, so top-level, widget; Qt won't delete it along with Form1.
 */
#include "playlist/Form2.h"

#include "shell/Form1.h"

Form2::Form2(Form1* owner) : QWidget(nullptr), owner_(owner) {}
