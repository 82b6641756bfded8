// How long the user waits with long numbers, measured through the windows' own paths:
//
//   live   the alternative-mode window with Text1 and Text2 holding n random digits each, the
//          focus in Text2 with the caret at the end; one digit typed with a real key event, timed
//          from the key press to the painted result (the change handler has written Text3, then
//          pending events are processed and the whole window is repainted with
//          QWidget::repaint()).
//   main   the main window with Text1 and Text2 holding n random digits each; the command run by
//          its handler (Label11_Click for Add), timed to the painted result the same way. The
//          second operand alternates between two values, so every run shows a new result.
//
// Each row gives the median and the spread of the totals, then the median of each step:
//   key>start  key press to StartTick (delivery and the edit of Text2), live rows only
//   start>end  StartTick to EndTick: the calculation and the write of the result box
//   arith      the same operation called directly on the same texts, outside the window
//   write      start>end minus arith: converting and writing the result into the box, of which
//   convert    QString::fromStdU16String of the result, timed directly
//   setText    NumberBox::setText of the result on a hidden box, timed directly
//   >return    EndTick to the return of the key click or handler (readouts, key release); for
//              a calculation long enough to run on the worker, to the event that showed it
//   events     QApplication::processEvents() afterwards (it paints what was marked dirty)
//   repaint    Form::repaint() of the whole window
//   readout    the milliseconds the window's time readout Label1 shows
// Every result is checked against the direct call, and every run must have painted Text3.
//
//   live_bench [--reps N] [--filter TEXT] [--quick]
// --quick leaves out the rows above 10^6 digits. Runs offscreen unless a platform is chosen.
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "arith/module1.h"
#include "platform/numberbox/number_box.h"
#include "platform/option_button.h"
#include "platform/services.h"
#include "platform/text_box.h"
#include "ui/alt/form2.h"
#include "ui/common/text_view.h"
#include "ui/main/form1.h"
#include "ui/state/shared.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The real tick counter, also noting the exact moment of each reading.
class RecordingTicks : public platform::TickSource {
 public:
  std::int32_t Now() override {
    const Clock::time_point now = Clock::now();
    stamps.push_back(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms.count()));
  }
  std::vector<Clock::time_point> stamps;
};

// A refusal would open a modal box and stop the run; count it instead.
class CountingDialogs : public platform::Dialogs {
 public:
  QString InputBox(const QString&, const QString&, const QString& answer) override {
    return answer;
  }
  void ShowMessage(const QString& text, const QString&, platform::Icon) override {
    ++messages;
    std::fprintf(stderr, "message box: %s\n", qPrintable(text));
  }
  int messages = 0;
};

// `n` random digits, the first not zero, from a fixed seed.
QString RandomDigits(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_int_distribution<int> digit(0, 9);
  std::u16string text(n, u'0');
  for (char16_t& c : text) c = static_cast<char16_t>(u'0' + digit(gen));
  if (text[0] == u'0') text[0] = u'1';
  return QString::fromStdU16String(text);
}

enum class Op { kAdd, kMultiply };

Module1::Result Run(Op op, const QString& first, const QString& second) {
  return op == Op::kAdd ? Module1::AddNumbers(ui::ViewOf(first), ui::ViewOf(second))
                        : Module1::MultiplyNumbers(ui::ViewOf(first), ui::ViewOf(second));
}

// One timed run, in milliseconds.
struct Sample {
  double total = 0, key_to_start = 0, start_to_end = 0, arith = 0, convert = 0, set_text = 0,
         after = 0, events = 0, repaint = 0, readout = 0;
};

struct Row {
  std::string name;
  std::size_t digits = 0;
  std::vector<Sample> samples;
  int wrong = 0;
  int unpainted = 0;
  int messages = 0;
};

// Counts the changes of a box's text.
class ChangeCounter {
 public:
  explicit ChangeCounter(platform::TextBox* box) {
    QObject::connect(box, &platform::TextBox::Change, box, [this] { ++changes; });
  }
  // Returns once the box has changed since `changes` was last zeroed: at once for a calculation
  // that ran in the handler, after the delivery for one that ran on the worker.
  void WaitForChange() const {
    while (changes == 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  int changes = 0;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double pos = q * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<std::size_t>(pos);
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (pos - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

double Median(const std::vector<Sample>& s, double Sample::*field) {
  std::vector<double> v;
  for (const Sample& x : s) v.push_back(x.*field);
  return Quantile(v, 0.5);
}

double ReadoutMs(const platform::Label* label) {
  return label->Caption().section(QLatin1Char(' '), 0, 0).toDouble();
}

template <typename T>
T* Child(QWidget* form, const char* name) {
  T* widget = form->findChild<T*>(QString::fromLatin1(name));
  if (widget == nullptr) {
    std::fprintf(stderr, "no %s in %s\n", name, qPrintable(form->objectName()));
    std::exit(2);
  }
  return widget;
}

// Fills in the step times that come from the two tick readings of the calculation.
void Finish(Sample& s, const RecordingTicks& ticks, Clock::time_point pressed,
            Clock::time_point returned) {
  if (ticks.stamps.size() >= 2) {
    const Clock::time_point start = ticks.stamps.front();
    const Clock::time_point end = ticks.stamps.back();
    s.key_to_start = Ms(pressed, start);
    s.start_to_end = Ms(start, end);
    s.after = Ms(end, returned);
  }
}

// From the action that began at `pressed` and returned at `returned` to the painted window:
// the queued events, a forced repaint of the whole window, the window's own readout and the
// steps between the tick readings.
void MeasurePaint(Sample& s, QWidget& form, const platform::Label* label1,
                  const RecordingTicks& ticks, Clock::time_point pressed,
                  Clock::time_point returned) {
  QApplication::processEvents();
  const Clock::time_point processed = Clock::now();
  form.repaint();
  const Clock::time_point painted = Clock::now();
  s.total = Ms(pressed, painted);
  s.events = Ms(returned, processed);
  s.repaint = Ms(processed, painted);
  s.readout = ReadoutMs(label1);
  Finish(s, ticks, pressed, returned);
}

// The result path outside the window: the direct call, its conversion, and a write into a
// hidden box of the window's kind.
void TimeDirect(Sample& s, Op op, const QString& first, const QString& second,
                numberbox::NumberBox& probe, Module1::NumberText& out) {
  const Clock::time_point a0 = Clock::now();
  Module1::Result direct = Run(op, first, second);
  const Clock::time_point a1 = Clock::now();
  const QString text = QString::fromStdU16String(direct.text);
  const Clock::time_point a2 = Clock::now();
  probe.setText(text);
  const Clock::time_point a3 = Clock::now();
  s.arith = Ms(a0, a1);
  s.convert = Ms(a1, a2);
  s.set_text = Ms(a2, a3);
  out = std::move(direct.text);
}

Row LiveKeystroke(Op op, std::size_t digits, int reps, RecordingTicks& ticks) {
  Row row{op == Op::kAdd ? "live Add" : "live Multiply", digits, {}, 0, 0};
  CountingDialogs dialogs;
  platform::Dialogs* old_dialogs = platform::SetDialogs(&dialogs);
  ui::ResetShared();
  {
    ui::Form2 form;
    form.ShowWindow();
    if (!QTest::qWaitForWindowActive(&form)) std::fprintf(stderr, "Form2 never became active\n");
    if (op == Op::kMultiply) {
      QTest::mouseClick(Child<platform::OptionButton>(&form, "Option3"), Qt::LeftButton);
    }
    auto* text1 = Child<platform::TextBox>(&form, "Text1");
    auto* text2 = Child<platform::TextBox>(&form, "Text2");
    auto* text3 = Child<platform::TextBox>(&form, "Text3");
    auto* label1 = Child<platform::Label>(&form, "Label1");
    PaintCounter paints(text3->editor());
    ChangeCounter results(text3);
    numberbox::NumberBox probe;
    text1->SetText(RandomDigits(digits, 1));
    text2->SetText(RandomDigits(digits, 2));
    text2->setFocus();
    QApplication::processEvents();
    text2->editor()->setCursorPosition(static_cast<int>(text2->Text().size()));
    form.repaint();
    QApplication::processEvents();
    if (text2->SelLength() != 0 || !text2->editor()->hasFocus()) {
      std::fprintf(stderr, "Text2 is not focused with the caret at the end\n");
    }

    const int warmup = 2;
    for (int i = 0; i < warmup + reps; ++i) {
      const char key = static_cast<char>('1' + i % 9);
      ticks.stamps.clear();
      paints.paints = 0;
      Sample s;
      const Clock::time_point pressed = Clock::now();
      results.changes = 0;
      QTest::keyClick(text2->editor(), key);
      results.WaitForChange();
      MeasurePaint(s, form, label1, ticks, pressed, Clock::now());

      if (paints.paints == 0) ++row.unpainted;
      Module1::NumberText expected;
      TimeDirect(s, op, text1->Text(), text2->Text(), probe, expected);
      if (text2->Text().size() != static_cast<qsizetype>(digits) + i + 1 ||
          ui::ViewOf(text3->Text()) != expected) {
        ++row.wrong;
      }
      if (i >= warmup) row.samples.push_back(s);
    }
  }
  row.messages = dialogs.messages;
  platform::SetDialogs(old_dialogs);
  return row;
}

Row MainCommand(Op op, std::size_t digits, int reps, RecordingTicks& ticks) {
  Row row{op == Op::kAdd ? "main Add" : "main Multiply", digits, {}, 0, 0};
  CountingDialogs dialogs;
  platform::Dialogs* old_dialogs = platform::SetDialogs(&dialogs);
  ui::ResetShared();
  {
    ui::Form1 form;
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) std::fprintf(stderr, "Form1 never became active\n");
    auto* text1 = Child<platform::TextBox>(&form, "Text1");
    auto* text2 = Child<platform::TextBox>(&form, "Text2");
    auto* text3 = Child<platform::TextBox>(&form, "Text3");
    auto* label1 = Child<platform::Label>(&form, "Label1");
    PaintCounter paints(text3->editor());
    ChangeCounter results(text3);
    numberbox::NumberBox probe;
    const QString first = RandomDigits(digits, 1);
    const QString seconds[2] = {RandomDigits(digits, 2), RandomDigits(digits, 3)};
    text1->SetText(first);

    const int warmup = 1;
    for (int i = 0; i < warmup + reps; ++i) {
      const QString& second = seconds[i % 2];
      text2->SetText(second);
      QApplication::processEvents();
      form.repaint();

      ticks.stamps.clear();
      paints.paints = 0;
      Sample s;
      const Clock::time_point pressed = Clock::now();
      results.changes = 0;
      if (op == Op::kAdd) {
        form.Label11_Click();
      } else {
        form.Label13_Click();
      }
      results.WaitForChange();
      MeasurePaint(s, form, label1, ticks, pressed, Clock::now());

      if (paints.paints == 0) ++row.unpainted;
      Module1::NumberText expected;
      TimeDirect(s, op, first, second, probe, expected);
      if (ui::ViewOf(text3->Text()) != expected) ++row.wrong;
      if (i >= warmup) row.samples.push_back(s);
    }
  }
  row.messages = dialogs.messages;
  platform::SetDialogs(old_dialogs);
  return row;
}

std::string Digits(std::size_t n) {
  int e = 0;
  std::size_t m = n;
  while (m % 10 == 0 && m > 1) {
    m /= 10;
    ++e;
  }
  return m == 1 ? "10^" + std::to_string(e) : std::to_string(m) + "*10^" + std::to_string(e);
}

void PrintHeader() {
  std::printf("%-14s %-8s %4s | %7s %7s %15s %7s | %9s %9s %7s %7s %7s %7s %7s %7s %7s %7s\n",
              "case", "digits", "runs", "median", "min", "q1..q3", "max", "key>start", "start>end",
              "arith", "write", "convert", "setText", ">return", "events", "repaint", "readout");
}

void PrintRow(const Row& row, bool live) {
  std::vector<double> totals;
  for (const Sample& s : row.samples) totals.push_back(s.total);
  const double start_to_end = Median(row.samples, &Sample::start_to_end);
  const double arith = Median(row.samples, &Sample::arith);
  char spread[40];
  std::snprintf(spread, sizeof spread, "%.1f..%.1f", Quantile(totals, 0.25),
                Quantile(totals, 0.75));
  char key_to_start[16] = "-";
  if (live)
    std::snprintf(key_to_start, sizeof key_to_start, "%.2f",
                  Median(row.samples, &Sample::key_to_start));
  std::printf(
      "%-14s %-8s %4zu | %7.1f %7.1f %15s %7.1f | %9s %9.1f %7.1f %7.1f %7.1f %7.1f %7.2f %7.2f "
      "%7.2f %7.0f",
      row.name.c_str(), Digits(row.digits).c_str(), row.samples.size(), Quantile(totals, 0.5),
      Quantile(totals, 0), spread, Quantile(totals, 1), key_to_start, start_to_end, arith,
      start_to_end - arith, Median(row.samples, &Sample::convert),
      Median(row.samples, &Sample::set_text), Median(row.samples, &Sample::after),
      Median(row.samples, &Sample::events), Median(row.samples, &Sample::repaint),
      Median(row.samples, &Sample::readout));
  if (row.wrong != 0) std::printf("  WRONG RESULT x%d", row.wrong);
  if (row.unpainted != 0) std::printf("  TEXT3 NOT PAINTED x%d", row.unpainted);
  if (row.messages != 0) std::printf("  MESSAGES x%d", row.messages);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int reps = 20;
  bool quick = false;
  std::string filter;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc) {
      filter = argv[++i];
    } else if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else {
      std::fprintf(stderr, "usage: %s [--reps N] [--filter TEXT] [--quick]\n", argv[0]);
      return 2;
    }
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  RecordingTicks ticks;
  platform::SetTickSource(&ticks);

  struct Case {
    bool live;
    Op op;
    std::size_t digits;
    int reps;
  };
  const int few = std::max(1, reps / 4);  // the main-window rows take a second or more each
  const Case cases[] = {
      {true, Op::kAdd, 1'000, reps},          {true, Op::kAdd, 100'000, reps},
      {true, Op::kAdd, 1'000'000, reps},      {true, Op::kAdd, 10'000'000, reps},
      {true, Op::kMultiply, 100'000, reps},   {true, Op::kMultiply, 1'000'000, reps},
      {false, Op::kAdd, 5'000'000, few},      {false, Op::kAdd, 10'000'000, few},
      {false, Op::kMultiply, 5'000'000, few},
  };

  std::printf("milliseconds; platform %s; key press (or handler call) to painted window\n",
              qPrintable(QGuiApplication::platformName()));
  PrintHeader();
  for (const Case& c : cases) {
    if (quick && c.digits > 1'000'000) continue;
    const std::string name = std::string(c.live ? "live " : "main ") +
                             (c.op == Op::kAdd ? "Add " : "Multiply ") + Digits(c.digits);
    if (!filter.empty() && name.find(filter) == std::string::npos) continue;
    const Row row = c.live ? LiveKeystroke(c.op, c.digits, c.reps, ticks)
                           : MainCommand(c.op, c.digits, c.reps, ticks);
    PrintRow(row, c.live);
  }
  platform::SetTickSource(nullptr);
  return 0;
}
