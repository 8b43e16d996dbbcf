/*
 * A top-level widget that keeps, without owning it, the Form1 given at construction.
 */
#pragma once
#include <QWidget>

class Form1;

class Form4 : public QWidget {
  Q_OBJECT
 public:
  explicit Form4(Form1* owner);

 private:
  Form1* owner_;
};
