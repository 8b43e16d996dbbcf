/*
 * Declares a widget holding a Form1 pointer, for which the forward declaration suffices.
 */
#pragma once
#include <QWidget>

class Form1;

class Form3 : public QWidget {
  Q_OBJECT
 public:
  explicit Form3(Form1* owner);

 private:
  Form1* owner_;
};
