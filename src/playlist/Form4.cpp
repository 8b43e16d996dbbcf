/*
 * Passes QWidget no parent, so the owner neither contains nor deletes this window.
 */
#include "playlist/Form4.h"

#include "shell/Form1.h"

Form4::Form4(Form1* owner) : QWidget(nullptr), owner_(owner) {}
