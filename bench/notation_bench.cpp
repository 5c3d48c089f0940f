// Speed of the notation controls: laying out a staff system of four staves
// with 32 notes and drawing it into an image, redrawing its notes, and
// following the mouse pointer over a staff.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <memory>
#include <vector>

#include "notation/alterations.h"
#include "notation/glyphs.h"
#include "notation/music_control.h"
#include "notation/pitch_naming.h"
#include "notation/signs.h"

namespace {

using namespace vocaris;

constexpr int kStaves = 4;
constexpr int kColumns = 8;  // notes per staff

struct Column {
  TAlteration* accidental;
  TStaff* staff;
};

struct StaffRow {
  TCustomCle* clef;
  TArmature* key;
  std::vector<Column> columns;
};

// Four staves (treble, bass, alto, treble) with their clefs, key signatures
// and eight note columns each.
struct StaffSystem {
  std::unique_ptr<QWidget> canvas = std::make_unique<QWidget>();
  std::vector<StaffRow> rows;

  StaffSystem() {
    canvas->resize(760, 4 * 150);
    const int clefs[kStaves] = {2, 8, 5, 2};
    const int keys[kStaves] = {4, -5, 2, -3};
    for (int r = 0; r < kStaves; ++r) {
      const int top = 50 + 150 * r;
      StaffRow row;
      row.clef = CreateClefOfKind(clefs[r], canvas.get(), nullptr, 10, top, 8, 2);
      row.key = new TArmature(canvas.get(), row.clef->RightEdge, top, 0, 8, 2);
      row.key->Clef = row.clef;
      row.key->SetKey(keys[r]);
      int left = row.key->RightEdge;
      for (int c = 0; c < kColumns; ++c) {
        auto* accidental = new TAlteration(canvas.get(), nullptr, left, top, 8, 2);
        auto* staff =
            new TStaff(canvas.get(), row.clef, row.key, accidental, accidental->RightEdge, top, 52, 8, 2, 3, 3);
        staff->OverflowMode = 3;
        row.columns.push_back({accidental, staff});
        left = staff->RightEdge;
      }
      rows.push_back(std::move(row));
    }
  }

  // Spells and shows one note per column, the notes shifted by `offset`.
  void ShowNotes(int offset) {
    for (int r = 0; r < kStaves; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const Column& col = rows[r].columns[c];
        const int note = (r == 1 ? 40 : 57) + (c * 5 + offset) % 30;
        int8_t accidental = 0;
        col.staff->CurrentPosition = NoteToStaffPosition(note, accidental, rows[r].key, col.staff);
        if (col.staff->CurrentPosition <= 0 || col.staff->CurrentPosition >= col.staff->PositionCount)
          col.staff->SetOctaveShiftForPosition();
        col.accidental->Value = accidental;
        col.accidental->UpdateLayout();
        col.staff->DrawNote();
        col.accidental->Refresh();
      }
  }
};

void BM_LayoutAndDrawSystem(benchmark::State& state) {
  QImage image(760, 600, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    StaffSystem system;
    system.ShowNotes(0);
    image.fill(Qt::white);
    system.canvas->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kStaves * kColumns);
}
BENCHMARK(BM_LayoutAndDrawSystem)->Unit(benchmark::kMillisecond);

void BM_RedrawNotesAndPaint(benchmark::State& state) {
  StaffSystem system;
  QImage image(760, 600, QImage::Format_ARGB32_Premultiplied);
  int offset = 0;
  for (auto _ : state) {
    system.ShowNotes(offset++);
    image.fill(Qt::white);
    system.canvas->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kStaves * kColumns);
}
BENCHMARK(BM_RedrawNotesAndPaint)->Unit(benchmark::kMillisecond);

// The interactive path: each step moves the pointer to the next position of
// a staff, which reports it, moves the head and ledger lines and redraws the
// accidental.
void BM_PointerOverStaff(benchmark::State& state) {
  StaffSystem system;
  TStaff* staff = system.rows[0].columns[3].staff;
  int step = 0;
  for (auto _ : state) {
    const int position = 1 + step++ % (staff->PositionCount - 1);
    const QPointF local(10, staff->HalfInterline / 2 + position * staff->Interline / 2);
    QMouseEvent move(QEvent::MouseMove, local, local, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(staff, &move);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointerOverStaff)->Unit(benchmark::kMicrosecond);

void BM_KeySignatureSetKey(benchmark::State& state) {
  StaffSystem system;
  TArmature* key = system.rows[1].key;
  int k = 0;
  for (auto _ : state) key->SetKey(k++ % 15 - 7);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeySignatureSetKey)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
