// The sliders: their Scroll from the user only, and their value in words for
// screen readers.
#include "windows/controls/Slider.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <cmath>
#include <utility>

#include "platform/InputCodes.h"

namespace controls {
namespace {

// The slider as screen readers see it: its name, its value in the units its
// words say (with a step of one of them, so a reader says whole numbers), and
// the words themselves as value text and description. No label relation: the
// frame's caption or a side label beside it is no name for it.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit SliderAccessible(Slider* s) : QAccessibleWidget(s, QAccessible::Slider) {}

  // A slider moved while it is not drawn (a sweep through all its values
  // drawn once at the end) tells nothing of each step: the events of those
  // steps find no interface and are dropped, and the value it ends at is
  // announced once afterwards.
  bool isValid() const override { return QAccessibleWidget::isValid() && widget()->updatesEnabled(); }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value || t == QAccessible::Description) return slider()->valueText();
    return QAccessibleWidget::text(t);
  }

  QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
    auto all = QAccessibleWidget::relations(match);
    all.removeIf([](const auto& r) { return r.second & QAccessible::Label; });
    return all;
  }

  // In whole units of the words, as they say it.
  QVariant currentValue() const override {
    return static_cast<double>(std::lround(slider()->value() * slider()->perUnit()));
  }
  QVariant minimumValue() const override { return slider()->minimum() * slider()->perUnit(); }
  QVariant maximumValue() const override { return slider()->maximum() * slider()->perUnit(); }
  QVariant minimumStepSize() const override { return 1.0; }
  void setCurrentValue(const QVariant& v) override {
    slider()->setValueFromUser(static_cast<int>(std::lround(v.toDouble() / slider()->perUnit())));
  }

 private:
  Slider* slider() const { return static_cast<Slider*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(Slider::staticMetaObject.className()) && object && object->isWidgetType())
    return new SliderAccessible(static_cast<Slider*>(object));
  return nullptr;
}

}  // namespace

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(accessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  quiet_.setSingleShot(true);
  quiet_.setInterval(1000);
  connect(&quiet_, &QTimer::timeout, this, [this] {
    if (pending_) announce();
  });
  connect(this, &QAbstractSlider::valueChanged, this, &Slider::valueTextMayHaveChanged);
  connect(this, &QAbstractSlider::rangeChanged, this, &Slider::valueTextMayHaveChanged);
}

void Slider::setReadAs(std::function<QString(const Slider&)> words, double perUnit) {
  words_ = std::move(words);
  perUnit_ = perUnit;
  announced_ = valueText();
}

QString Slider::valueText() const { return words_ ? words_(*this) : QString::number(value()); }

void Slider::setValueFromUser(int v) {
  userInput([&] { setValue(v); });
}

void Slider::valueTextMayHaveChanged() {
  if (!updatesEnabled()) {
    unheard_ = true;
    pending_ = true;
    quiet_.start();
    return;
  }
  if (valueText() == announced_) return;
  if (quiet_.isActive() && depth_ == 0) {
    pending_ = true;
    return;
  }
  announce();
}

void Slider::announce() {
  if (!updatesEnabled()) {
    quiet_.start();
    return;
  }
  pending_ = false;
  const QString now = valueText();
  const bool tellValue = std::exchange(unheard_, false);
  if (now == announced_ && !tellValue) return;
  announced_ = now;
  quiet_.start();
  if (!QAccessible::isActive()) return;
  if (tellValue) {
    QAccessibleValueChangeEvent changed(this, value());
    QAccessible::updateAccessibility(&changed);
  }
  QAccessibleEvent event(this, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&event);
}

template <typename F>
void Slider::userInput(F&& f) {
  const int before = value();
  ++depth_;
  f();
  --depth_;
  if (depth_ == 0 && value() != before) emit Scroll();
}

void Slider::keyPressEvent(QKeyEvent* e) {
  userInput([&] { QSlider::keyPressEvent(e); });
}
void Slider::mousePressEvent(QMouseEvent* e) {
  userInput([&] { QSlider::mousePressEvent(e); });
  emit MouseDown(platform::vbButton(e->button()));
}
void Slider::mouseMoveEvent(QMouseEvent* e) {
  userInput([&] { QSlider::mouseMoveEvent(e); });
}
void Slider::mouseReleaseEvent(QMouseEvent* e) {
  userInput([&] { QSlider::mouseReleaseEvent(e); });
  emit MouseUp(platform::vbButton(e->button()));
}
void Slider::wheelEvent(QWheelEvent* e) {
  userInput([&] { QSlider::wheelEvent(e); });
}
void Slider::timerEvent(QTimerEvent* e) {
  // Auto-repeat of a press held on the groove.
  userInput([&] { QSlider::timerEvent(e); });
}

}  // namespace controls
