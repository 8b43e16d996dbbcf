// Labels and read-only boxes that screen readers read as text.
#pragma once
#include <QLabel>

class QLineEdit;

namespace controls {

// A label that screen readers read as text: its accessible name and its
// text are the caption it shows, and a change of caption is announced.
class ReadableLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ReadableLabel(QWidget* parent = nullptr);
};

// Makes a box read-only, and read-only text to screen readers too (Qt shows
// a read-only box as editable text): its text is read, never offered for
// editing. Call it before anything asks the accessibility layer of the box.
void makeReadOnlyText(QLineEdit* box);

}  // namespace controls
