// Showing, typing, caret moves and the idle caret blink in the long-text boxes, against the
// stock QLineEdit and QPlainTextEdit, at 10^3 to 10^7 characters (the stock boxes to 10^6:
// beyond that one operation takes seconds); and twenty pastes of 10^7 digits over each other,
// with the memory the box holds afterwards. Runs offscreen unless a platform is chosen.
//
//   box_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "platform/numberbox/long_text_view.h"
#include "platform/numberbox/number_box.h"

namespace {

using numberbox::LongTextView;
using numberbox::NumberBox;

// A number of `n` characters: a sign, digits and one separator in the middle.
QString Number(qsizetype n, char16_t last = u'7') {
  QString text(n, u'0');
  for (qsizetype i = 0; i < n; ++i) text[i] = QChar(u'0' + static_cast<char16_t>(i * 7 % 10));
  text[0] = u'-';
  if (n > 4) text[n / 2] = u',';
  text[n - 1] = last;
  return text;
}

// The four boxes behind one face.
template <class Box>
struct Face;

template <>
struct Face<NumberBox> {
  static void Prepare(NumberBox*) {}
  static void Set(NumberBox* box, const QString& text) { box->setText(text); }
  static void PlaceCaret(NumberBox* box, int pos) { box->setCursorPosition(pos); }
};

template <>
struct Face<QLineEdit> {
  static void Prepare(QLineEdit* box) { box->setMaxLength(INT_MAX); }
  static void Set(QLineEdit* box, const QString& text) { box->setText(text); }
  static void PlaceCaret(QLineEdit* box, int pos) { box->setCursorPosition(pos); }
};

template <>
struct Face<LongTextView> {
  static void Prepare(LongTextView*) {}
  static void Set(LongTextView* box, const QString& text) { box->setPlainText(text); }
  static void PlaceCaret(LongTextView* box, int pos) { box->setCursorPosition(pos); }
};

template <>
struct Face<QPlainTextEdit> {
  static void Prepare(QPlainTextEdit* box) { box->setLineWrapMode(QPlainTextEdit::NoWrap); }
  static void Set(QPlainTextEdit* box, const QString& text) { box->setPlainText(text); }
  static void PlaceCaret(QPlainTextEdit* box, int pos) {
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(pos);
    box->setTextCursor(cursor);
  }
};

// A box in a shown, active window, focused, holding `text`.
template <class Box>
std::unique_ptr<Box> MakeBox(const QString& text, int height) {
  auto box = std::make_unique<Box>();
  Face<Box>::Prepare(box.get());
  box->setFont(QFont(QStringLiteral("Liberation Mono"), 10));
  box->resize(480, height);
  box->show();
  box->activateWindow();
  (void)QTest::qWaitForWindowActive(box.get());
  box->setFocus();
  Face<Box>::Set(box.get(), text);
  box->repaint();
  return box;
}

template <class Box>
constexpr int kHeight = std::is_same_v<Box, NumberBox> || std::is_same_v<Box, QLineEdit> ? 24 : 120;

// setText of a new text and the first paint (the texts alternate so each one is a change).
template <class Box>
void Show(benchmark::State& state) {
  const QString texts[2] = {Number(state.range(0), u'7'), Number(state.range(0), u'8')};
  auto box = MakeBox<Box>(texts[1], kHeight<Box>);
  int k = 0;
  for (auto _ : state) {
    Face<Box>::Set(box.get(), texts[k ^= 1]);
    box->repaint();
  }
}

// One key typed in the middle of the text (the costliest place to insert), with the text
// signals and the repaint.
template <class Box>
void Type(benchmark::State& state) {
  auto box = MakeBox<Box>(Number(state.range(0)), kHeight<Box>);
  Face<Box>::PlaceCaret(box.get(), static_cast<int>(state.range(0) / 2));
  box->repaint();
  for (auto _ : state) {
    QTest::keyClick(box.get(), Qt::Key_5);
    box->repaint();
  }
}

// Two caret moves, each repainted: Left then Right, or Home then End.
template <class Box>
void Caret(benchmark::State& state, Qt::Key first, Qt::Key second) {
  auto box = MakeBox<Box>(Number(state.range(0)), kHeight<Box>);
  Face<Box>::PlaceCaret(box.get(), static_cast<int>(state.range(0) - 3));
  for (auto _ : state) {
    QTest::keyClick(box.get(), first);
    box->repaint();
    QTest::keyClick(box.get(), second);
    box->repaint();
  }
}

template <class Box>
void CaretStep(benchmark::State& state) {
  Caret<Box>(state, Qt::Key_Left, Qt::Key_Right);
}
template <class Box>
void CaretJump(benchmark::State& state) {
  Caret<Box>(state, Qt::Key_Home, Qt::Key_End);
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor time the program spends per caret blink while the box sits idle with the focus.
constexpr int kBlinkMs = 50;
template <class Box>
void Blink(benchmark::State& state) {
  QApplication::setCursorFlashTime(2 * kBlinkMs);
  auto box = MakeBox<Box>(Number(state.range(0)), kHeight<Box>);
  QTest::qWait(2 * kBlinkMs);
  for (auto _ : state) {
    const double start = CpuSeconds();
    QTest::qWait(kBlinkMs);
    state.SetIterationTime(CpuSeconds() - start);
  }
}

// The layout window's case: five lines of n digits each, shown.
void LayoutShow(benchmark::State& state) {
  const qsizetype n = state.range(0);
  QString texts[2];
  for (int k = 0; k < 2; ++k) {
    for (int line = 0; line < 5; ++line) {
      texts[k] += Number(n, k == 0 ? u'7' : u'8');
      if (line < 4) texts[k] += QStringLiteral("\r\n");
    }
  }
  auto box = MakeBox<LongTextView>(texts[1], 120);
  int k = 0;
  for (auto _ : state) {
    box->setPlainText(texts[k ^= 1]);
    box->repaint();
  }
  state.counters["chars"] = static_cast<double>(texts[0].size());
}

// One key typed at the end of the last of five lines of n digits.
void LayoutType(benchmark::State& state) {
  const qsizetype n = state.range(0);
  QString text;
  for (int line = 0; line < 5; ++line) {
    text += Number(n);
    if (line < 4) text += QStringLiteral("\r\n");
  }
  auto box = MakeBox<LongTextView>(text, 120);
  text.clear();
  box->setCursorPosition(static_cast<int>(box->toPlainText().size()));
  for (auto _ : state) {
    QTest::keyClick(box.get(), Qt::Key_5);
    box->repaint();
  }
}

// Resident memory of this process in megabytes.
double ResidentMegabytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Twenty pastes of a long number over the whole text, through the clipboard: the time of one,
// and what the box holds afterwards (its text, its bounded undo, the clipboard's copy).
void PasteOver(benchmark::State& state) {
  const qsizetype n = state.range(0);
  const double before = ResidentMegabytes();
  double after = before;
  for (auto _ : state) {
    state.PauseTiming();
    auto box = std::make_unique<NumberBox>();
    box->resize(400, 30);
    box->show();
    box->setText(Number(n));
    QApplication::clipboard()->setText(Number(n, u'3'));
    state.ResumeTiming();
    for (int i = 0; i < 20; ++i) {
      box->selectAll();
      box->paste();
      QCoreApplication::processEvents();
    }
    state.PauseTiming();
    after = ResidentMegabytes();
    QApplication::clipboard()->clear();
    state.ResumeTiming();
  }
  state.counters["held_MB"] = after - before;
}

template <class Box>
void Register(const std::string& name, qsizetype largest) {
  auto add = [&](const std::string& what, void (*fn)(benchmark::State&), bool manual) {
    auto* b = benchmark::RegisterBenchmark((what + "/" + name).c_str(), fn);
    b->Unit(benchmark::kMillisecond)->RangeMultiplier(10)->Range(1000, largest);
    if (manual) {
      b->UseManualTime()->Iterations(10);
    } else {
      b->UseRealTime();
    }
  };
  add("Show", &Show<Box>, false);
  add("Type", &Type<Box>, false);
  add("CaretLeftRight", &CaretStep<Box>, false);
  add("CaretHomeEnd", &CaretJump<Box>, false);
  add("IdleBlinkCpu", &Blink<Box>, true);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  Register<NumberBox>("NumberBox", 10'000'000);
  Register<QLineEdit>("QLineEdit", 1'000'000);
  Register<LongTextView>("LongTextView", 10'000'000);
  Register<QPlainTextEdit>("QPlainTextEdit", 1'000'000);
  benchmark::RegisterBenchmark("LayoutShow/LongTextView/5lines", &LayoutShow)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Arg(10'000'000);
  benchmark::RegisterBenchmark("LayoutType/LongTextView/5lines", &LayoutType)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Arg(10'000'000);
  benchmark::RegisterBenchmark("PasteOver20/NumberBox", &PasteOver)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Arg(10'000'000);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
