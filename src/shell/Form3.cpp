/*
 * Builds a parentless widget that keeps the Form1 pointer it is given.
 */
#include "shell/Form3.h"

#include "shell/Form1.h"

Form3::Form3(Form1* owner) : QWidget(nullptr), owner_(owner) {}
