#include "platform/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "platform/form.h"
#include "platform/label_button.h"
#include "platform/numberbox/long_text_view.h"
#include "platform/numberbox/number_box.h"
#include "platform/option_button.h"

namespace platform {
namespace {

// A label used as text, button or switch.
class LabelAccessible : public QAccessibleWidget {
 public:
  explicit LabelAccessible(Label* label) : QAccessibleWidget(label, label->AccessibleRole()) {}

  QAccessible::Role role() const override { return label()->AccessibleRole(); }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: {
        // A label named by its window (the help area) keeps its caption as its value. A
        // readout keeps its own text as its name; its caption is its Label relation.
        const QString own = label()->accessibleName();
        return own.isEmpty() ? label()->Caption() : own;
      }
      case QAccessible::Value:
        return label()->accessibleName().isEmpty() ? QString() : label()->Caption();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    switch (label()->AccessibleRole()) {
      case QAccessible::CheckBox:
        s.checkable = true;
        s.checked = label()->Checked();
        break;
      case QAccessible::Button:
        s.pressed = label()->Pressed();
        break;
      default:
        break;
    }
    return s;
  }

  // A caption names the readout it is the buddy of (the readout finds its caption the same way,
  // through QAccessibleWidget).
  QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    if ((match & QAccessible::Labelled) && label()->buddy() != nullptr) {
      if (QAccessibleInterface* readout = QAccessible::queryAccessibleInterface(label()->buddy())) {
        found.append({readout, QAccessible::Labelled});
      }
    }
    return found;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (label()->isEnabled()) {
      if (label()->AccessibleRole() == QAccessible::Button) names << pressAction();
      if (label()->AccessibleRole() == QAccessible::CheckBox) names << toggleAction();
    }
    return names;
  }

  // Queued (Label::Activate): a reader waits for this call, and a click may open a modal box.
  void doAction(const QString& action) override {
    if ((action == pressAction() || action == toggleAction()) && actionNames().contains(action)) {
      label()->Activate();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  Label* label() const { return static_cast<Label*>(widget()); }
};

// An option button. Selecting it from assistive technology is a click, as the mouse would make
// it, so its window hears of the choice (Qt's own interface toggles the state silently); the
// click runs queued, like a label's.
class OptionAccessible : public QAccessibleWidget {
 public:
  explicit OptionAccessible(OptionButton* option)
      : QAccessibleWidget(option, QAccessible::RadioButton) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && option()->accessibleName().isEmpty()) {
      return QString(option()->text()).remove(QLatin1Char('&'));
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = option()->isChecked();
    return s;
  }

  QStringList actionNames() const override {
    QStringList names;
    if (option()->isEnabled()) names << toggleAction();
    return names + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    if (action == toggleAction() && option()->isEnabled()) {
      QTimer::singleShot(0, option(), [o = option()] {
        if (o->isEnabled()) o->click();
      });
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  OptionButton* option() const { return static_cast<OptionButton*>(widget()); }
};

// How the text interface reaches the two long-text boxes, which share their editing API but
// draw their caret in different widgets.
QString FullText(const numberbox::NumberBox* box) { return box->text(); }
QString FullText(const numberbox::LongTextView* box) { return box->toPlainText(); }
QWidget* CaretWidget(numberbox::NumberBox* box) { return box; }
QWidget* CaretWidget(numberbox::LongTextView* box) { return box->viewport(); }

// How far from the caret characterRect and offsetAtPoint measure: far more than a box shows.
constexpr int kMeasuredReach = 4096;

// An editable text of any length. Every call that returns text returns only what was asked
// for; the whole text is copied only when a caller asks for all of it.
template <typename Box>
class LongTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LongTextAccessible(Box* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return FullText(box());
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = !box()->isReadOnly();
    s.readOnly = box()->isReadOnly();
    s.selectableText = true;
    s.multiLine = std::is_same_v<Box, numberbox::LongTextView>;
    return s;
  }

  // QAccessibleTextInterface
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !box()->hasSelectedText()) return;
    *start = box()->selectionStart();
    *end = box()->selectionEnd();
  }
  int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) box()->setCursorPosition(box()->cursorPosition());
  }
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    const int n = characterCount();
    start = std::clamp(start, 0, n);
    end = std::clamp(end, 0, n);
    box()->setSelection(start, end - start);
  }
  int cursorPosition() const override { return box()->cursorPosition(); }
  void setCursorPosition(int position) override {
    box()->setCursorPosition(std::clamp(position, 0, characterCount()));
  }
  int characterCount() const override { return static_cast<int>(FullText(box()).size()); }

  QString text(int start, int end) const override {
    const QString all = FullText(box());  // shared, not copied
    const int n = static_cast<int>(all.size());
    start = std::clamp(start, 0, n);
    end = end < 0 ? n : std::clamp(end, start, n);
    return all.mid(start, end - start);
  }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                       int* end) const override {
    const int n = characterCount();
    if (boundary == QAccessible::CharBoundary) {
      *start = std::clamp(offset, 0, n);
      *end = std::min(n, *start + 1);
      const QString all = FullText(box());
      if (*end < n && all.at(*start).isHighSurrogate() && all.at(*end).isLowSurrogate()) ++*end;
      return text(*start, *end);
    }
    if (boundary == QAccessible::NoBoundary || n == 0) {
      *start = 0;
      *end = n;
      return text(0, n);
    }
    return QAccessibleTextInterface::textAtOffset(offset, boundary, start, end);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override {
    if (boundary == QAccessible::CharBoundary) {
      if (offset <= 0) {
        *start = *end = 0;
        return QString();
      }
      return textAtOffset(offset - 1, boundary, start, end);
    }
    return QAccessibleTextInterface::textBeforeOffset(offset, boundary, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                          int* end) const override {
    if (boundary == QAccessible::CharBoundary) {
      const int n = characterCount();
      if (offset + 1 >= n) {
        *start = *end = n;
        return QString();
      }
      return textAtOffset(offset + 1, boundary, start, end);
    }
    return QAccessibleTextInterface::textAfterOffset(offset, boundary, start, end);
  }

  // Measured from the caret along its line, so the cost does not grow with the text. A
  // character far from the caret, or on another line, is out of view and has no rectangle.
  QRect characterRect(int offset) const override {
    const QString all = FullText(box());
    const int caret = box()->cursorPosition();
    if (offset < 0 || offset >= all.size() || std::abs(offset - caret) > kMeasuredReach) {
      return QRect();
    }
    const QFontMetricsF metrics(box()->font());
    const auto [from, to] = std::minmax(offset, caret);
    const QString between = all.mid(from, to - from);
    if (between.contains(QLatin1Char('\n')) || between.contains(QLatin1Char('\r'))) return QRect();
    const double shift = metrics.horizontalAdvance(between);
    const QRect caret_rect = box()->cursorRect();
    const double left = caret_rect.left() + (offset < caret ? -shift : shift);
    const double width = metrics.horizontalAdvance(all.mid(offset, 1));
    const QRect local(static_cast<int>(left), caret_rect.top(),
                      std::max(1, static_cast<int>(width)), caret_rect.height());
    return QRect(CaretWidget(box())->mapToGlobal(local.topLeft()), local.size());
  }

  int offsetAtPoint(const QPoint& point) const override {
    const QString all = FullText(box());
    const QPoint local = CaretWidget(box())->mapFromGlobal(point);
    const QRect caret_rect = box()->cursorRect();
    if (local.y() < caret_rect.top() || local.y() > caret_rect.bottom()) return -1;
    const QFontMetricsF metrics(box()->font());
    int pos = box()->cursorPosition();
    double x = caret_rect.left();
    const auto is_break = [&](int i) { return all.at(i) == u'\n' || all.at(i) == u'\r'; };
    for (int steps = 0; steps < kMeasuredReach; ++steps) {
      if (local.x() >= x) {
        if (pos >= all.size() || is_break(pos)) return -1;
        const double w = metrics.horizontalAdvance(all.at(pos));
        if (local.x() < x + w) return pos;
        x += w;
        ++pos;
      } else {
        if (pos == 0 || is_break(pos - 1)) return -1;
        --pos;
        x -= metrics.horizontalAdvance(all.at(pos));
        if (local.x() >= x) return pos;
      }
    }
    return -1;
  }

  void scrollToSubstring(int start, int end) override {
    setCursorPosition(end);
    setCursorPosition(start);
  }

  QString attributes(int offset, int* start, int* end) const override {
    *start = 0;
    *end = offset < 0 ? 0 : characterCount();
    return QString();
  }

 private:
  Box* box() const { return static_cast<Box*>(widget()); }
};

// Follows one box for assistive technology. The text of the last report is kept only while
// a listener is active: holding it otherwise would make every keystroke in a long number copy
// the whole text.
template <typename Box>
class ChangeReporter : public QObject {
 public:
  explicit ChangeReporter(Box* box) : QObject(box), box_(box) {
    connect(box, &Box::textChanged, this, &ChangeReporter::TextChanged);
    connect(box, &Box::cursorPositionChanged, this, &ChangeReporter::CaretMoved);
    connect(box, &Box::selectionChanged, this, &ChangeReporter::SelectionChanged);
  }

 private:
  void TextChanged() {
    if (!QAccessible::isActive()) {
      last_.clear();
      known_ = false;
      return;
    }
    const QString now = FullText(box_);
    if (known_) {
      // The common start and end of the two texts stay; the middle is what changed.
      const qsizetype shorter = std::min(last_.size(), now.size());
      qsizetype head = 0;
      while (head < shorter && last_.at(head) == now.at(head)) ++head;
      qsizetype tail = 0;
      while (tail < shorter - head &&
             last_.at(last_.size() - 1 - tail) == now.at(now.size() - 1 - tail)) {
        ++tail;
      }
      QAccessibleTextUpdateEvent event(box_, static_cast<int>(head),
                                       last_.mid(head, last_.size() - head - tail),
                                       now.mid(head, now.size() - head - tail));
      QAccessible::updateAccessibility(&event);
    }  // else the listener has just come: it reads the text itself, later edits are reported
    last_ = now;
    known_ = true;
  }
  void CaretMoved() {
    if (!QAccessible::isActive()) return;
    QAccessibleTextCursorEvent event(box_, box_->cursorPosition());
    QAccessible::updateAccessibility(&event);
  }
  void SelectionChanged() {
    if (!QAccessible::isActive()) return;
    const bool any = box_->hasSelectedText();
    QAccessibleTextSelectionEvent event(box_, any ? box_->selectionStart() : -1,
                                        any ? box_->selectionEnd() : -1);
    QAccessible::updateAccessibility(&event);
  }

  Box* box_;
  QString last_;
  bool known_ = false;
};

}  // namespace

void ReportTextChanges(numberbox::NumberBox* box) { new ChangeReporter<numberbox::NumberBox>(box); }
void ReportTextChanges(numberbox::LongTextView* box) {
  new ChangeReporter<numberbox::LongTextView>(box);
}

QAccessibleInterface* AccessibleFactory(const QString& /*key*/, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  if (auto* label = qobject_cast<Label*>(object)) return new LabelAccessible(label);
  if (auto* option = qobject_cast<OptionButton*>(object)) return new OptionAccessible(option);
  // A form is a window, named by its accessible name (the plain widget would be a filler).
  if (auto* form = qobject_cast<Form*>(object))
    return new QAccessibleWidget(form, QAccessible::Window);
  if (auto* box = qobject_cast<numberbox::NumberBox*>(object)) {
    return new LongTextAccessible<numberbox::NumberBox>(box);
  }
  if (auto* view = qobject_cast<numberbox::LongTextView*>(object)) {
    return new LongTextAccessible<numberbox::LongTextView>(view);
  }
  return nullptr;
}

void InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&AccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace platform
