#pragma once
#include <QLabel>

namespace controls {

// A label that screen readers read as text: its accessible name and its
// text are the caption it shows, and a change of caption is announced.
class ReadableLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ReadableLabel(QWidget* parent = nullptr);
};

}  // namespace controls
