#include "windows/controls/ReadableLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace controls {
namespace {

class ReadableLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ReadableLabelAccessible(QLabel* l) : QAccessibleWidget(l, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return caption();
    return QAccessibleWidget::text(t);
  }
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
  QString caption() const { return static_cast<QLabel*>(widget())->text(); }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
  if (className == QLatin1String(ReadableLabel::staticMetaObject.className()) && object && object->isWidgetType())
    return new ReadableLabelAccessible(static_cast<QLabel*>(object));
  return nullptr;
}

}  // namespace

ReadableLabel::ReadableLabel(QWidget* parent) : QLabel(parent) {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

}  // namespace controls
