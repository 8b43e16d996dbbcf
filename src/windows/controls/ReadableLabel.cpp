// Labels and read-only boxes as screen readers read them.
#include "windows/controls/ReadableLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

namespace controls {
namespace {

// Text a screen reader reads and cannot change: the caption of a label (its
// name too), or the text of a read-only box (named by its accessible name).
class ReadableTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ReadableTextAccessible(QLabel* l) : QAccessibleWidget(l, QAccessible::StaticText) {}
  explicit ReadableTextAccessible(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  // The two kinds of widget answer through different roles: a label's caption goes out as Name, a
  // box's text as Value. Whatever is left, such as a box's Name or a label's Value, falls through
  // to QAccessibleWidget.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && label()) return caption();
    if (t == QAccessible::Value && !label()) return caption();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.editable = false;
    return s;
  }
  // The cast must come before the void* conversion: with two base classes, the text interface sits
  // at another address than the object itself.
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // Read-only text without a caret or selection.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  // `end` is exclusive: text(2, 5) of "Playlist" takes 3 characters from index 2, "ayl".
  QString text(int start, int end) const override { return caption().mid(start, end - start); }
  int characterCount() const override { return int(caption().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = offset;
    *end = offset;
    return {};
  }

 private:
  // Null for a line edit, which is how the other methods tell the two kinds apart. caption() can
  // then cast to QLineEdit unchecked, since the constructors accept nothing else.
  QLabel* label() const { return qobject_cast<QLabel*>(widget()); }
  QString caption() const {
    if (QLabel* l = label()) return l->text();
    return static_cast<QLineEdit*>(widget())->text();
  }
};

const char* const kReadOnlyText = "vvReadOnlyText";

// Qt tries an object's class name first, then those of its base classes. Null passes the object
// on, so a QLineEdit without the property keeps Qt's own editable interface.
QAccessibleInterface* factory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  if (className == QLatin1String(ReadableLabel::staticMetaObject.className()))
    return new ReadableTextAccessible(static_cast<QLabel*>(object));
  if (className == QLatin1String("QLineEdit") && object->property(kReadOnlyText).toBool())
    return new ReadableTextAccessible(static_cast<QLineEdit*>(object));
  return nullptr;
}

// The static's initializer runs once, so the factory is registered a single time however many
// labels and boxes are made.
void installFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

}  // namespace

ReadableLabel::ReadableLabel(QWidget* parent) : QLabel(parent) { installFactory(); }

// Call this before anything asks for the box's accessible interface: Qt caches one per object, and
// setting the property later would not replace it.
void makeReadOnlyText(QLineEdit* box) {
  installFactory();
  box->setProperty(kReadOnlyText, true);  // before the change of state asks for the box's interface
  box->setReadOnly(true);
}

}  // namespace controls
