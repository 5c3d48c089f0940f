#pragma once
// For tests: an English window shows no text of the French table that the
// English one does not share, nor a French blank before a colon. The texts are what the window's painters draw
// (rendered onto a recording device) and what its widgets hold (titles,
// labels, buttons, boxes, menus, tips), so a caption drawn by hand counts too.

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <array>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/message_tables.h"

namespace vocaris::testing {

// A paint device that keeps every text run drawn on it and nothing else.
class TTextRecorder : public QPaintDevice {
public:
  explicit TTextRecorder(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return engine_.get(); }
  QStringList Texts() const { return engine_->texts; }

protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 0;
    }
  }

private:
  struct Engine : QPaintEngine {
    Engine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return User; }
    QStringList texts;
  };
  QSize size_;
  std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
};

// Every text `window` shows: drawn, and held by its visible widgets.
// `drawn`, when given, receives the drawn runs joined in the order drawn: a
// text the painter wrapped over several lines reads whole there.
inline QStringList ShownTexts(QWidget* window, QString* drawn = nullptr) {
  QStringList texts;
  TTextRecorder recorder(window->size());
  window->render(&recorder);
  texts << recorder.Texts() << window->windowTitle();
  if (drawn) *drawn = recorder.Texts().join(QLatin1Char(' ')).simplified();
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    texts << w->toolTip();
    if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) texts << e->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) texts << g->title();
    for (QAction* a : w->actions()) {
      texts << a->text() << a->toolTip();
      if (QMenu* m = a->menu())
        for (QAction* sub : m->actions()) texts << sub->text();
    }
  }
  return texts;
}

// The French table's texts, line by line, that no English text holds:
// seen on an English screen, they are a text left untranslated. `whole`:
// the short ones (a single word, "Contrebasse"), which count only when a
// text is that word and nothing more; the others count anywhere in a text.
inline const QStringList& FrenchOnlyLines(bool whole = false) {
  static const std::array<QStringList, 2> lines = [] {
    QStringList english;
    for (uint32_t n = 1; n <= kLastTrainingMessage; ++n) english << EnglishMessageText(n).simplified();
    const QString all = english.join(QLatin1Char('\n'));
    QSet<QString> anywhere, alone;
    for (uint32_t n = 1; n <= kLastTrainingMessage; ++n) {
      const QString french = FrenchMessageText(n);
      for (QString line : french.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        line = line.simplified();
        // Words both languages share ("Tempo", "Note", names) are in the English table too.
        if (line.size() < 4 || line == QLatin1String("---") || all.contains(line, Qt::CaseInsensitive)) continue;
        (line.size() < 12 ? alone : anywhere).insert(line);
      }
    }
    return std::array<QStringList, 2>{QStringList(anywhere.begin(), anywhere.end()),
                                      QStringList(alone.begin(), alone.end())};
  }();
  return lines[whole ? 1 : 0];
}

inline void ExpectNoFrenchText(QWidget* window) {
  if (InterfaceLanguage != 1) return;
  // A blank between a word and its colon is French typography.
  static const QRegularExpression frenchColon(QStringLiteral("[\\p{L}\\p{N}][ \u00A0]+:"));
  QString drawn;
  const QStringList shownTexts = ShownTexts(window, &drawn);
  for (const QString& french : FrenchOnlyLines())
    EXPECT_FALSE(drawn.contains(french, Qt::CaseInsensitive))
        << "the English " << window->metaObject()->className() << " draws a French text (\"" << french.toStdString()
        << "\"), over several lines";
  for (const QString& shown : shownTexts) {
    EXPECT_FALSE(shown.contains(frenchColon))
        << "\"" << shown.toStdString() << "\" on the English " << window->metaObject()->className()
        << " keeps a blank before its colon";
    const QString text = shown.simplified();
    for (const QString& french : FrenchOnlyLines(true))
      EXPECT_NE(text.compare(french, Qt::CaseInsensitive), 0)
          << "\"" << text.toStdString() << "\" on the English " << window->metaObject()->className() << " is French";
    if (text.size() < 12) continue;
    for (const QString& french : FrenchOnlyLines())
      // A French line whole, or a long piece of one (a line the painter
      // wrapped).
      EXPECT_FALSE(text.contains(french, Qt::CaseInsensitive) ||
                   (text.size() >= 20 && french.contains(text, Qt::CaseInsensitive)))
          << "\"" << text.toStdString() << "\" on the English " << window->metaObject()->className()
          << " is French (\"" << french.toStdString() << "\")";
  }
}

}  // namespace vocaris::testing
