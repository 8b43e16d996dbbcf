/*
 * A widget tied to a Form1 by a plain pointer, not Qt parentage.
 */
#pragma once
#include <QWidget>

class Form1;

class Form2 : public QWidget {
  Q_OBJECT
 public:
  explicit Form2(Form1* owner);

 private:
  Form1* owner_;
};
