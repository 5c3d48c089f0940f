// One of each control in a window, in French and in English, saved as
// screenshots for a person to look at; the test checks that no caption is
// wider than its button and that each control's texts follow the language.

#include <gtest/gtest.h>

#include <QPainter>

#include "controls/bouton.h"
#include "controls/ctrl_params.h"
#include "controls/ctrl_tempo.h"
#include "controls/degrad_form.h"
#include "controls/dial_vocar_form.h"
#include "controls/gdip_buttons.h"
#include "controls/gdip_inputs.h"
#include "controls/gdip_panels.h"
#include "controls/horloge.h"
#include "controls/led_button.h"
#include "controls/melo_buttons.h"
#include "controls/panels.h"
#include "controls/tests/control_test_support.h"
#include "foundation/dial_vocar.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "platform/screen.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

using testing::TTestWindow;

// Builds the complete window in its constructor and keeps pointers to the controls that the tests
// change or read later. The texts come from GetMessageText during construction, so a test has to
// set the interface language before it creates a Gallery. The raw pointers own nothing: the
// controls are children of `window`, and Qt deletes them with it.
struct Gallery {
  TTestWindow window;
  std::vector<TMelo_Bouton*> melo;
  // The pairs are owned here and not by the strip they are shown on. As `leds` is declared after
  // `window`, it is destroyed first, while the strip still exists.
  std::vector<std::unique_ptr<TLedButton>> leds;
  TCommand_Button* command = nullptr;
  TTraining_Button* training = nullptr;
  TSuspend_Button* suspend = nullptr;
  TReading_Button* sing = nullptr;
  THorloge* clock = nullptr;

  Gallery() {
    window.setWindowTitle(QStringLiteral("Vocaris"));
    // Created before the other controls because Qt stacks later siblings above earlier ones; made
    // last, it would cover them.
    auto* background = new TDegradForm(&window);
    background->SetColor1(0xF8E8D0);
    background->SetColor2(0xC89060);

    // Exercise buttons in their rows, one of each.
    auto keep = [&](TMelo_Bouton* b, double left, double top) {
      // `left` and `top` are fractions of the window's size, and the cast drops the rest: in a
      // window 600 high, 0.016 gives 9.6 and the button goes to row 9.
      b->move(static_cast<int>(left * window.width()), static_cast<int>(top * window.height()));
      b->show();
      melo.push_back(b);
    };
    keep(new TSolution_Button(&window), 0.38, 0.016);
    keep(new TNext_Button(&window), 0.53, 0.016);
    // Assigning inside the call keeps the pointer in its exact type for the tests, while `melo`
    // holds it as the base class.
    keep(suspend = new TSuspend_Button(&window), 0.68, 0.016);
    keep(new TBack_Button(&window), 0.83, 0.016);
    keep(new TPlayTest_Button(&window), 0.02, 0.016);
    keep(training = new TTraining_Button(&window), 0.19, 0.016);
    keep(new TCorrection_Button(&window), 0.02, 0.08);
    keep(sing = new TSing_Button(&window), 0.19, 0.08);
    keep(new TMidi_Button(&window), 0.38, 0.08);
    keep(command = new TCommand_Button(&window), 0.68, 0.08);
    keep(new TExit_Button(&window), 0.83, 0.08);
    auto* tictac = new TTicTac_Button(&window);
    tictac->PlaceOnForm();
    // The move comes after PlaceOnForm so that the gallery's own position is the last one set; the
    // erase button below follows the same order.
    tictac->move(530, 56);
    auto* erase = new TErase_Button(&window);
    erase->PlaceOnForm();
    erase->move(610, 56);
    erase->SetLanguage(InterfaceLanguage);
    SendWindowMessage(HandleOf(erase), 1044, 0, 0);  // armed

    // Panels.
    auto* panel = new TPanel32(&window);
    panel->setGeometry(10, 150, 200, 150);
    auto* group = new TCustomGroupBox32(&window);
    group->setGeometry(220, 150, 200, 150);
    group->SetCaption(GetMessageText(1270));
    auto* radios = new TRadioGroup32(&window);
    radios->setGeometry(430, 150, 310, 150);
    radios->SetColor1(0xFFE0C0);
    radios->SetColor2(0x804000);
    radios->SetCaptionFontHeight(18);
    radios->SetCaption(GetMessageText(1271));
    radios->SetColumns(2);
    QStringList items;
    // Keeps what stands before the first opening bracket, so "Third (major)" would become "Third "
    // with its space; a text without a bracket is kept whole. The five items need three rows in
    // the two columns set above.
    for (uint32_t n : {1251, 1253, 1262, 1265, 1266}) items << GetMessageText(n).section(QLatin1Char('('), 0, 0);
    radios->SetItems(items);
    // The index counts from 0, so this selects the second item, and the list has to be filled
    // before there is one to select.
    radios->SetItemIndex(1);
    clock = THorloge::CreateForForm(&window, 750, 160, 60, clBlue);
    SetClockCountdown(clock, 0.0625);
    clock->Start();
    // One tick given by hand takes this clock past its starting look. The clock created next is
    // never started, so the screenshot shows both a running and a stopped one.
    clock->Tick();
    auto* stopped = THorloge::CreateForForm(&window, 750, 235, 50, clGreen);
    (void)stopped;

    // Parameter boxes.
    int x = 10;
    // Packs the boxes from left to right: `x` is captured by reference and moves on by the box's
    // width plus a gap of 12, so a box 100 wide at 10 puts the next one at 122. The width is read
    // during the call, so a box must have its final size by then.
    auto place = [&](QWidget* w) {
      w->move(x, 320);
      x += w->width() + 12;
    };
    auto* tempo = new TCTempo(&window);
    tempo->SetTempo(120);
    place(tempo);
    auto* rythm = new TRytmBoxTempo(&window);
    rythm->SetTempo(96);
    place(rythm);
    auto* notes = new TCSizeNote(&window);
    place(notes);
    auto* transpose = new TCTranspose(&window);
    transpose->InstrumentChosen(6);
    place(transpose);
    auto* mask = new TCMaskNote(&window);
    mask->SetMaskNote(2);
    place(mask);

    // LEDs on a strip, one per state.
    auto* strip = new TPanel32(&window);
    strip->setGeometry(10, 410, 330, 50);
    strip->SetBorder(3);
    strip->SetColor1(0x404040);
    strip->SetColor2(0x202020);
    for (int i = 0; i < 6; ++i) {
      auto pair = std::make_unique<TLedButton>(static_cast<uint8_t>(i), strip);
      // The pairs stand 52 pixels apart, starting at 8: pair 1 is at 60 and pair 5 at 268, which
      // still falls inside the strip's 330.
      pair->SetLeftOffset(8 + 52 * i);
      switch (i) {
        case 0: pair->ShowBlue(); break;
        case 1: pair->ShowGreen(); break;
        case 2: pair->ShowRed(); break;
        case 3: pair->ShowYellow(); break;
        case 4: pair->ShowSkyBlue(); break;
        default: pair->Mute(); break;
      }
      // Moved in loop order, so a pair's index in `leds` is also its number on the strip. `pair`
      // is empty from here on.
      leds.push_back(std::move(pair));
    }
    // The rhythm window's picture toggles and two kit buttons.
    auto* staff = new TCustomButton(&window, "STAFF", "STAFF", 40, 21);
    staff->move(360, 415);
    auto* beam = new TCustomButton(&window, "NOBEAM", "BEAM", 53, 26);
    beam->move(430, 415);
    auto* rest = new TCustomButton(&window, "SILEXBEAM", "SILINBEAM", 53, 26);
    // The other two toggles keep their first state; this one is switched so that a second picture
    // is seen too.
    rest->SetState(1);
    rest->move(510, 415);
    auto* bouton = new TCustomIntonButton(&window);
    bouton->SetCaption(QString());
    bouton->SetCaptionAndFont(GetMessageText(304), "Arial", 20, true, clWhite, 600, 412);
    bouton->ButtonColor = 0x606000;
    bouton->ButtonColor1 = 0xFFFF80;
    auto* poly = new TCustomBouton_PolyMono(&window);
    poly->SetCaption(QString());
    poly->SetCaptionAndFont(QStringLiteral("Mono"), "Arial", 20, true, clYellow, 730, 412);
    poly->ButtonColor = 0x000080;
    poly->ButtonColor1 = 0x8080FF;

    // Painted buttons.
    auto* apply = new TRoundRectButton(&window);
    apply->setGeometry(10, 490, 170, 60);
    apply->SetCaption(GetMessageText(1291));
    apply->SetFontSize(26);
    apply->SetShadowSize(26);
    // Set before SetTypeButton, which creates the symbol: a coloured cancel symbol is opaque red,
    // while an uncoloured symbol takes the button's own first colour. Assigning this field doesn't
    // recolour a symbol that already exists.
    apply->TypeColored = true;
    apply->SetTypeButton(ttb_Apply);
    auto* cancel = new TRoundRectButton(&window);
    cancel->setGeometry(190, 490, 170, 60);
    cancel->SetCaption(GetMessageText(307));
    cancel->SetFontSize(26);
    cancel->SetShadowSize(26);
    cancel->TypeColored = true;
    cancel->SetTypeButton(ttb_Cancel);
    auto* multi = new TRoundRectButton(&window);
    multi->setGeometry(370, 490, 150, 60);
    multi->SetCaption(GetMessageText(84));
    multi->SetFontSize(26);
    multi->SetShadowSize(26);
    // This also turns the body from a linear gradient into one that runs from the centre, as the
    // two settings are tied together.
    multi->SetMultiGrad(true);
    auto* disabled = new TRoundRectButton(&window);
    disabled->setGeometry(530, 490, 150, 60);
    disabled->SetCaption(GetMessageText(95));
    disabled->SetFontSize(26);
    disabled->SetShadowSize(26);
    disabled->setEnabled(false);
    auto* ellipse = new TUpDoButton(&window, 0);
    ellipse->setGeometry(700, 485, 70, 70);
    auto* ellipse2 = new TUpDoButton(&window, 1);
    ellipse2->setGeometry(780, 495, 60, 50);
    // Setting state 0 paints a button, and here it is done once the captions, sizes and plain
    // fields are final. findChildren searches at every depth, and the cast passes over the
    // controls that aren't painted buttons.
    for (QWidget* w : window.findChildren<QWidget*>())
      if (auto* b = dynamic_cast<TBaseButton*>(w)) b->SetState(0);
    // Showing the window last also shows the children created before it, unless they were hidden
    // explicitly. A child added later would need a show() of its own.
    window.show();
  }
};

void Save(QWidget& w, const QString& name) {
  // grab() renders the widget and its children into a pixmap, so the result doesn't depend on
  // other windows covering it. A failed ASSERT returns from Save alone, and the calling test goes
  // on.
  const QImage image = w.grab().toImage();
  ASSERT_TRUE(image.save(testing::ScreenshotPath(name)));
}

// Text fits: every shaped button's caption is narrower than its face.
void ExpectCaptionsFit(QWidget& window) {
  for (QWidget* w : window.findChildren<QWidget*>()) {
    // The cast gives null for widgets of other kinds, and buttons without a caption have nothing
    // to measure.
    auto* b = dynamic_cast<TShapedButton*>(w);
    if (!b || b->Caption().isEmpty()) continue;
    const QFontMetrics fm(b->Font());
    // Four pixels are kept free across: a face 100 wide takes a caption of up to 96. The height
    // may exceed the face by two, since the font's height counts ascent and descent in full, and
    // few captions fill both.
    EXPECT_LE(fm.horizontalAdvance(b->Caption()), b->FaceRect().width() - 4) << b->Caption().toStdString();
    EXPECT_LE(fm.height(), b->FaceRect().height() + 2) << b->Caption().toStdString();
  }
}

TEST(Gallery, EveryControlInFrenchAndEnglish) {
  TScreenOverride screen(QSize(1024, 768));
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    // The guard comes before the gallery because the captions are fetched during construction. It
    // is also destroyed after it, so the controls live entirely within one language.
    LanguageGuard guard(lang);
    Gallery g;
    // Delivers the events queued by showing the window, so that sizes and pictures are settled
    // before they are measured and saved.
    QCoreApplication::processEvents();
    EXPECT_EQ(g.command->Caption(), GetMessageText(181));
    ExpectCaptionsFit(g.window);
    Save(g.window, lang == 1 ? QStringLiteral("controls_gallery_en.png") : QStringLiteral("controls_gallery_fr.png"));
  }
}

// The painted buttons in their normal, hover and down states, and a held
// and a hovered exercise button.
TEST(Gallery, ButtonStates) {
  TScreenOverride screen(QSize(1024, 768));
  LanguageGuard guard(0);
  TTestWindow window(nullptr, QSize(560, 200));
  auto* background = new TDegradForm(&window);
  background->SetColor1(0xF8E8D0);
  background->SetColor2(0xC89060);
  // One column per state, 130 pixels apart: rest (0) at 10, hover (1) at 140 and down (2) at 270.
  // The states are set directly, so these buttons need no mouse events.
  for (int state = 0; state < 3; ++state) {
    auto* b = new TRoundRectButton(&window);
    b->setGeometry(10 + 130 * state, 10, 120, 50);
    b->SetCaption(GetMessageText(std::array<uint32_t, 3>{306, 307, 84}[state]));
    b->SetFontSize(24);
    b->SetShadowSize(24);
    // Done last, so that the paint it causes uses the caption, font and shadow set above.
    b->SetState(state);
    auto* e = new TUpDoButton(&window, 0);
    e->setGeometry(20 + 130 * state, 75, 40, 30);
    e->SetState(state);
  }
  auto* sw = new TRoundRectButton(&window);
  sw->setGeometry(400, 10, 140, 50);
  sw->Switch = true;
  sw->SwitchCaption = true;
  // The first text belongs to the up position and the second to the down position, so the switch
  // set to down below shows message 258.
  sw->SetCaptionList({GetMessageText(257), GetMessageText(258)});
  sw->SetFontSize(22);
  sw->SetShadowSize(22);
  sw->SetSwitchState(tss_down);
  auto* hovered = new TCommand_Button(&window);
  hovered->setGeometry(10, 130, 150, 40);
  hovered->show();
  // No real pointer is over the window, so the enter event is made by hand; its three points are
  // the local, window and screen positions.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(hovered, &enter);
  auto* held = new TSolution_Button(&window);
  held->setGeometry(180, 130, 150, 40);
  held->show();
  // Left pressed while the screenshot is taken, so the button is drawn held down. The release
  // follows after Save and ends the press before the window is destroyed.
  testing::Press(held, QPointF(10, 10));
  window.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(hovered->MouseOver());
  Save(window, QStringLiteral("controls_states.png"));
  testing::Release(held, QPointF(10, 10));
}

TEST(Gallery, ControlsReloadTheirTextsWhenTheLanguageChanges) {
  TScreenOverride screen(QSize(1024, 768));
  LanguageGuard guard(0);
  Gallery g;
  g.suspend->show();
  // From here four controls are taken out of their starting state. After the language change each
  // must show the text of the state it is in now, so a control that merely reloaded its first
  // caption would fail.
  testing::Click(g.suspend);  // suspended: "Reprendre"
  g.command->SetState(1);     // "Rejouer"
  g.training->SetState(3);    // "Stop"
  testing::Click(g.sing);     // reading: "Stop"
  // Setting the variable doesn't touch the texts that the controls already hold; the announcement
  // that follows makes them fetch new ones.
  InterfaceLanguage = 1;
  AnnounceLanguageChange(&g.window);
  EXPECT_EQ(g.suspend->Caption(), "Resume");
  EXPECT_EQ(g.suspend->Hint(), EnglishMessageText(645));
  EXPECT_EQ(g.command->Caption(), "Replay");
  // "Stop" is the same word in both languages, so this line and the next show that the state's
  // text was kept, not that it was translated.
  EXPECT_EQ(g.training->Caption(), "Stop");
  EXPECT_EQ(g.sing->Caption(), "Stop");
  EXPECT_EQ(g.clock->toolTip(), EnglishMessageText(423));
  EXPECT_TRUE(g.leds[0]->Led()->toolTip().startsWith("Grey"));
  // A global shared by the tests in this program. It is cleared by hand so that the training and
  // singing started above don't leave later tests in a busy state.
  TrainingBusy = false;
}

TEST(Gallery, PauseWindowAndDialogsInBothLanguages) {
  TScreenOverride screen(QSize(1024, 768));
  // Installed once for both languages; the empty presenter at the end of the test takes it out
  // again so that later tests don't inherit it.
  InstallVocarDialogs();
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    LanguageGuard guard(lang);
    const QString suffix = lang == 1 ? QStringLiteral("_en.png") : QStringLiteral("_fr.png");
    TTestWindow owner;
    // Declared after its parent, so it is destroyed first and removes itself from `owner`, which
    // would otherwise try to delete an object on the stack.
    TForm_Suspend pause(&owner);
    pause.show();
    Save(pause, QStringLiteral("pause_window") + suffix);
    int shots = 0;
    // Installed anew for each language, because it captures that pass's `shots` and `suffix` by
    // reference.
    testing::Dialogs().SetDialogHandler([&](QDialog& d) {
      d.show();
      // The counter numbers the pictures, from dial_vocar_0 to dial_vocar_2 with the language
      // suffix. Ending at 3 proves that each of the three calls below opened exactly one dialog.
      Save(d, QStringLiteral("dial_vocar_%1").arg(shots++) + suffix);
      return 3;
    });
    ShowDialogMessage(1175);
    QuestionRefused(GetMessageText(1270) + QStringLiteral(" ?"));
    ShowDialogText(QStringLiteral("OK"));
    EXPECT_EQ(shots, 3);
  }
  SetDialogPresenter({});
}

// The painted panels and input controls, in French and in English.
TEST(Gallery, PaintedPanelsAndInputs) {
  TScreenOverride screen(QSize(1024, 768));
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    // This test sets no interface language: it chooses its own texts through `en` and takes none
    // from the message tables.
    const bool en = lang == 1;
    TTestWindow window(nullptr, QSize(760, 420));
    auto* lit = new TLigthPanelGdiP(&window);
    lit->setGeometry(0, 0, 760, 420);
    // A small fixed-seed generator replaces chance, so this panel gets the same numbers on each
    // run. The first call with m = 100 computes 7 * 1103 + 12345 = 20066 and returns 66. For zero
    // or a negative m it returns 0, which avoids a division by zero and leaves the sequence where
    // it was.
    lit->Random = [n = 7](int m) mutable { return m > 0 ? (n = (n * 1103 + 12345) % 65521) % m : 0; };
    // Gives fractions from 0 to 0.999; the first is (3 * 75 + 74) / 1000 = 0.299. Both generators
    // are set before clouds and drops are switched on, so that these can draw from them from the
    // start.
    lit->RandomUnit = [n = 3]() mutable { return ((n = (n * 75 + 74) % 65537) % 1000) / 1000.0; };
    lit->SetShowClouds(true);
    lit->SetShowDrop(true);

    auto* clouds = new TLigthPanelGdiP(lit);
    clouds->setGeometry(20, 20, 340, 150);
    clouds->SetShowClouds(true);
    clouds->SetItemFontSize(22);
    clouds->SetDefaultTextColor(0xFFFFFFFF);
    clouds->AddTextItem(en ? QStringLiteral("Software sound") : QStringLiteral("Son logiciel"), QPointF(16, 14));

    auto* title = new TPanelCaption(lit);
    title->setGeometry(400, 20, 340, 28);
    title->SetCaption(en ? QStringLiteral("Metronome and instrument") : QStringLiteral("Métronome et instrument"));

    auto* combo = new TGpCombobox(lit);
    combo->setGeometry(400, 120, 320, 36);
    combo->Items().Add(en ? QStringLiteral("Piano") : QStringLiteral("Piano"));
    combo->Items().Add(en ? QStringLiteral("Organ") : QStringLiteral("Orgue"));
    combo->SetCaption(en ? QStringLiteral("Timbre") : QStringLiteral("Timbre"));
    combo->SetHasCaption(true);

    auto* hear = new TGpCheckBox(lit);
    hear->setGeometry(20, 200, 340, 30);
    hear->SetCaption(en ? QStringLiteral("Hear the instrument") : QStringLiteral("Entendre l'instrument"));
    hear->SetChecked(true);
    auto* metro = new TGpCheckBox(lit);
    metro->setGeometry(20, 245, 340, 30);
    metro->SetCaption(en ? QStringLiteral("Hear the metronome") : QStringLiteral("Entendre le métronome"));
    auto* off = new TGpCheckBox(lit);
    off->setGeometry(20, 290, 340, 30);
    off->SetCaption(en ? QStringLiteral("Not available") : QStringLiteral("Indisponible"));
    off->SetChecked(true);
    // Checked and disabled together, so that the picture shows how a mark looks on a box that
    // can't be used.
    off->setEnabled(false);

    auto* button = new TRoundRectButton(lit);
    button->setGeometry(400, 200, 150, 50);
    button->SetFontSize(20);
    button->SetCaption(en ? QStringLiteral("Test") : QStringLiteral("Essai"));
    auto* spin = new TCustomGpSpinEdit(lit);
    spin->setGeometry(400, 310, 150, 30);
    // Raised before the value is set, so that 120 lies inside the range by then.
    spin->Max = 300;
    spin->SetValue(120);
    spin->SetCaption(en ? QStringLiteral("Tempo") : QStringLiteral("Tempo"));
    spin->SetHasCaption(true);
    auto* nav = new TCustomGpNavigator(lit);
    nav->setGeometry(400, 360, 200, 36);
    auto* pair = new TCustomGpUpDownButton(lit);
    pair->setGeometry(620, 360, 80, 36);
    window.show();
    QCoreApplication::processEvents();
    // Repaints the lit panel once its child controls are in place and the first events are
    // handled; the second processEvents delivers the paints that this asks for.
    lit->RepaintAll();
    QCoreApplication::processEvents();

    // Texts fit their bodies.
    for (TCustomGpCheckBox* b : {hear, metro, off})
      EXPECT_LE(b->Body()->MeasureTextWidth(b->Caption()) + b->Body()->TextItem(0).Position.x(), b->Body()->width());
    // The 5 is room kept beside the text: a choice 90 wide needs a body of at least 95.
    EXPECT_LE(combo->Body()->MeasureTextWidth(combo->CurrentText()) + 5, combo->Body()->width());
    // Here the caption panel is the container, so the comparison is turned round: it must be at
    // least as wide as its text.
    EXPECT_GE(combo->CaptionPanel()->width(), combo->CaptionPanel()->MeasureTextWidth(combo->Caption()));
    EXPECT_LE(title->MeasureTextWidth(title->Caption()) + title->TextItem(0).Position.x(), title->width());
    Save(window, en ? QStringLiteral("controls_gallery2_en.png") : QStringLiteral("controls_gallery2_fr.png"));

    // The open list, below its combo box.
    testing::Press(combo->Arrow(), QPointF(5, 5));
    QCoreApplication::processEvents();
    Save(*combo->DropPanel(), en ? QStringLiteral("controls_gallery2_list_en.png")
                                 : QStringLiteral("controls_gallery2_list_fr.png"));
  }
}

}  // namespace
}  // namespace vocaris
