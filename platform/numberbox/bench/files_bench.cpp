// Reading and writing numbers of 10^7 and 10^8 digits, alone and through a box's Open… and
// Save As… (read, decode, and show the number painted; or write it through a temporary file
// that replaces the target once it is on the disk). The file stays in the page cache between
// runs, as it does after a save or a copy. Runs offscreen unless a platform is chosen.
//
//   files_bench [--benchmark_filter=...] [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "platform/fakes/file_fakes.h"
#include "platform/files/text_file.h"
#include "platform/numberbox/number_box.h"

namespace {

// A number of `n` characters: a sign, digits and one separator in the middle.
QString Number(qsizetype n) {
  QString text(n, u'0');
  for (qsizetype i = 0; i < n; ++i) text[i] = QChar(static_cast<char16_t>(u'0' + i * 7 % 10));
  text[0] = u'-';
  text[n / 2] = u',';
  return text;
}

struct Folder {
  QTemporaryDir dir;
  QString NumberFile(qsizetype n) {
    const QString path = dir.filePath(QStringLiteral("n%1.txt").arg(n));
    if (!QFile::exists(path) && !files::WriteTextFile(path, Number(n)).ok()) std::abort();
    return path;
  }
};

Folder& Files() {
  static Folder folder;
  return folder;
}

void BM_ReadTextFile(benchmark::State& state) {
  const QString path = Files().NumberFile(state.range(0));
  for (auto _ : state) {
    files::ReadResult read = files::ReadTextFile(path);
    if (!read.ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read.text.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadTextFile)->Arg(10'000'000)->Arg(100'000'000)->Unit(benchmark::kMillisecond);

void BM_WriteTextFile(benchmark::State& state) {
  const QString text = Number(state.range(0));
  const QString path = Files().dir.filePath(QStringLiteral("written.txt"));
  for (auto _ : state) {
    if (!files::WriteTextFile(path, text).ok()) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteTextFile)->Arg(10'000'000)->Arg(100'000'000)->Unit(benchmark::kMillisecond);

// A shown box, as in the main window.
std::unique_ptr<numberbox::NumberBox> ShownBox() {
  auto box = std::make_unique<numberbox::NumberBox>();
  box->setFileCommands(numberbox::FileCommands::kOpenAndSave);
  box->resize(480, 24);
  box->show();
  QApplication::processEvents();
  return box;
}

// Open…: from the chosen file to the number painted in the box.
void BM_OpenIntoBox(benchmark::State& state) {
  const QString path = Files().NumberFile(state.range(0));
  files::ScriptedFilePrompts prompts;
  const auto box = ShownBox();
  for (auto _ : state) {
    prompts.Answer(path);
    box->openFile();
    box->repaint();
    state.PauseTiming();
    box->clear();  // no undo history of earlier runs
    state.ResumeTiming();
  }
  if (!prompts.errors.isEmpty()) state.SkipWithError("open failed");
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenIntoBox)->Arg(10'000'000)->Arg(100'000'000)->Unit(benchmark::kMillisecond);

// Save As…: from the chosen name to the file on the disk.
void BM_SaveFromBox(benchmark::State& state) {
  files::ScriptedFilePrompts prompts;
  const auto box = ShownBox();
  box->setText(Number(state.range(0)));
  const QString path = Files().dir.filePath(QStringLiteral("saved.txt"));
  for (auto _ : state) {
    prompts.Answer(path);
    box->saveFile();
  }
  if (!prompts.errors.isEmpty()) state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveFromBox)->Arg(10'000'000)->Arg(100'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
