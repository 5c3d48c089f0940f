#pragma once
// Every numbered window message of the suite. One number may serve several
// purposes, each read by a different kind of window: each purpose has its own
// name. Numbers 1138 to 1185 were free; the messages that had none take theirs
// from there.

#include <cstdint>

namespace vocaris {

constexpr uint32_t WM_USER = 1024;

// A key pressed in a window, passed on to its owner (WParam: the key).
constexpr uint32_t WM_KEYDOWN = 0x0100;

// A MIDI example file ended (posted by the example player to its window).
constexpr uint32_t MM_MCINOTIFY = 0x3B9;

// MIDI input callback (multimedia thread), posted as plain WM_USER -> TMidiInput hidden window (answers with ...
constexpr uint32_t MsgMidiRingFull = 1024;
// curriculum data module (DataSource1 data change) -> curriculum chooser (ChangeNotifyWindow)
constexpr uint32_t MsgCurriculumRowChanged = 1025;
// main window (to every other block; on background mouse move) -> menu blocks (TCustomBloc)
constexpr uint32_t MsgBlockCool = 1026;
// menu block on mouse move -> main window (owner)
constexpr uint32_t MsgBlockHot = 1027;
// Sonoprobe MetronomeLoop thread (sent, waits) -> TMetroGraph beat indicator (swaps its bitmaps)
constexpr uint32_t MsgMetroBeat = 1027;
// installer window's own rights check (posts 1, sends 2) -> installer window TForm_Install
constexpr uint32_t MsgInstallerState = 1030;
// melody/chord player threads, TRythmie, library players and rhythm frame; melody window (stop) -> notify win...
constexpr uint32_t MsgPlayerEnd = 1035;
// rhythm canvas TBatucaCadre2 -> rhythm window TForm_Pulsaro
constexpr uint32_t MsgRhythmEvent = 1035;
// TStaff.MouseDown in ClickMode 1; melody window and editor main window forward -> owning form; melody canvas...
constexpr uint32_t MsgStaffClick1 = 1036;
// TStaff.MouseDown in ClickMode 2; note pad, piano keys, keyboard window (posted); windows themselves -> owni...
constexpr uint32_t MsgStaffClick2 = 1037;
// none named in the system -> octave-transposition sign (beeps three times)
constexpr uint32_t MsgOctaveShiftBeep = 1038;
// ledger-lines dialog TForm_Lines ("Apply") -> owner: melody window, intonation window
constexpr uint32_t MsgLedgerLines = 1039;
// exercise window answering 1041; explorer main window -> session report window (training program; explorer)
constexpr uint32_t MsgResultRecord = 1040;
// session report window (creation; after a save) -> its owner: exercise window, or explorer main window
constexpr uint32_t MsgResultRequest = 1041;
// MIDI set-up window TForm_Midi_SetUp (FormClose) -> owner exercise window
constexpr uint32_t MsgSetupClosed = 1043;
// MIDI set-up window; melody canvas instrument menu -> interval window; melody window
constexpr uint32_t MsgMidiSetupClosed = 1043;
// MIDI set-up window, staves dialog, ledger-lines dialog (creation); tuning fork TDiapason -> owner window (i...
constexpr uint32_t MsgDialogShown = 1044;
// erase button TErase_Button (click); rhythm window (arm/disarm) -> rhythm window (TargetHandle); the erase b...
constexpr uint32_t WM_ERASEBUTTON = 1044;
// login window TForm_UserName (user opened or closed) -> main window
constexpr uint32_t MsgLoginDone = 1044;
// TForm_PassWordChange in supervisor mode, on closing -> its owner, the login window
constexpr uint32_t MsgPasswordChangeClosed = 1044;
// rhythm canvas, erase button, rhythm dialogs, report and correction windows, helper, window itself -> rhythm...
constexpr uint32_t MsgRhythmNotify = 1044;
// pattern save dialog TFOrm_PatDialog (just before 1111) -> pattern editor (training program; curriculum edit...
constexpr uint32_t MsgPatternCategory = 1044;
// explorer session report window on closing (rhythm report from the explorer: LParam 0) -> explorer main wind...
constexpr uint32_t MsgCommentText = 1044;
// editor tolerance box (after its dialog closed with OK) -> rhythm cycle panel (the box's parent)
constexpr uint32_t MsgToleranceBoxChanged = 1044;
// intonation window (answer to MsgDialogShown) -> staves dialog TForm_System
constexpr uint32_t MsgSystemHideKey = 1045;
// editor pattern panel (a name was asked and given) -> rhythm cycle panel (its notification window)
constexpr uint32_t MsgPatternPanelChanged = 1045;
// not named (the dialog's opener) -> editor scale dialog
constexpr uint32_t MsgScaleDialogPreset = 1045;
// melody/chord player threads, TRythmie (posted after the first), library players -> notify window: melody wi...
constexpr uint32_t MsgPlayerNote = 1046;
// TStaff.MouseMove -> parent: canvases, editor panels, library window
constexpr uint32_t MsgStaffHover = 1047;
// TVoidStaff.MouseMove -> owner (reading canvas)
constexpr uint32_t MsgVoidStaffHover = 1048;
// VocarMid exported functions -> example player window TForm_MidVoc
constexpr uint32_t MsgExampleScale = 1049;
// VocarMid exported functions -> example player window
constexpr uint32_t MsgExampleDisplay = 1050;
// VocarMid export (display type 3) -> example player window
constexpr uint32_t MsgExampleNoteCount = 1051;
// VocarMid exported functions -> example player window
constexpr uint32_t MsgExampleStaff = 1052;
// VocarMid exported functions -> example player window
constexpr uint32_t MsgExampleLedger = 1053;
// two-image button TCustomButton (StaffButton, BeamButton, RestInBeamButton) -> parent window (rhythm window)
constexpr uint32_t WM_IMAGEBUTTONCLICK = 1054;
// ledger-lines dialog "Theory" button -> owner: interval, intonation window
constexpr uint32_t MsgTheoryShown = 1055;
// range, reference-note, vocal-range, interval-selection and scale dialogs (creation) -> owner exercise windo...
constexpr uint32_t MsgDialogOpened = 1056;
// TMidiOut on a failed open (posted); main window forwards it -> main window -> active exercise window; Sonop...
constexpr uint32_t MsgMidiOutStatus = 1057;
// settings-groups dialog TForm_SaveParam -> owner: interval, melody, intonation window
constexpr uint32_t MsgSaveParams = 1058;
// scale dialog TForm_Gamme ("Appliquer"); melody window to itself (import) -> owner: melody window, intonatio...
constexpr uint32_t MsgKeySignatureChosen = 1060;
// dialogs, report window, exercise, login and about windows, start buttons, filter and keyboard windows -> ow...
constexpr uint32_t MsgChildClosed = 1061;
// magnified-cell popup TForm_conteneur -> pattern editor (training program; curriculum editor)
constexpr uint32_t MsgPopupClosed = 1061;
// main window; exercise window handing over; dialogs on activation -> active exercise window, or the dialog's...
constexpr uint32_t MsgExerciseTakeOver = 1063;
// main window (other window activated, program deactivated, help) -> active exercise window
constexpr uint32_t MsgExerciseHandOver = 1064;
// exercise windows on activation -> main window
constexpr uint32_t MsgExerciseActivated = 1065;
// exercise windows (device opened or re-attached) -> main window
constexpr uint32_t MsgExerciseRegister = 1066;
// supervisor password prompt TForm_PassWord; explorer main window to itself -> answer window: login, progress...
constexpr uint32_t MsgPasswordAccepted = 1067;
// melody staff system (TStaffs.SetClef) -> window owning the canvas (melody window)
constexpr uint32_t MsgClefChanged = 1068;
// scale dialog TForm_Gamme on losing the focus -> owner: melody window, intonation window
constexpr uint32_t MsgScaleDialogDone = 1069;
// MIDI set-up window (instrument applied, and on closing) -> owner exercise window
constexpr uint32_t MsgInstrumentChosen = 1070;
// sign asks its canvas; rhythm canvas answers with the same number -> rhythm canvas; note-value sign TSignG
constexpr uint32_t MsgSignSetColour = 1071;
// melody staff system colour setters -> melody canvas TMeloCadre
constexpr uint32_t MsgStaffsCanvasSetting = 1071;
// exercise buttons TMelo_Bouton (exit button posts); melody canvas; windows themselves -> current exercise fo...
constexpr uint32_t WM_EXERCISEBUTTON = 1072;
// small button under an LED (TLButton) -> the strip's owner (melody canvas)
constexpr uint32_t WM_LEDBUTTONCLICK = 1073;
// TStaff.DblClick -> parent (melody canvas)
constexpr uint32_t MsgStaffSelect = 1074;
// bar TBar / TBarG at creation -> rhythm canvas (owner); library rhythm frame
constexpr uint32_t MsgBarRegister = 1075;
// note-value sign at the end of construction (posted, or kept and sent) -> rhythm canvas; library rhythm frame
constexpr uint32_t MsgSignRejected = 1076;
// note-value sign at the end of construction (posted, or kept and sent) -> rhythm canvas; library rhythm frame
constexpr uint32_t MsgSignRemainder = 1077;
// sign asks (sent); canvas answers with the same number when the option is on -> rhythm canvas; then the sign
constexpr uint32_t MsgSignAskBeatRule = 1078;
// sign asks (sent); canvas answers when double dots are allowed -> rhythm canvas; then the sign
constexpr uint32_t MsgSignAskDoubleDots = 1079;
// sign asks; rhythm canvas answers with the same number -> rhythm canvas; then the sign
constexpr uint32_t MsgSignAskSize = 1080;
// sign asks at creation; canvas answers -> rhythm canvas; then the sign
constexpr uint32_t MsgSignAskBackground = 1081;
// note-value sign (sent, or posted on WM_PAINT) -> rhythm canvas; library frame
constexpr uint32_t MsgSignPaint = 1082;
// sign asks at creation; canvas answers -> rhythm canvas; then the sign
constexpr uint32_t MsgSignAskDisplay = 1083;
// beam asks (W 2 at creation); canvas answers -> rhythm canvas; then the beam
constexpr uint32_t MsgBeamAskSigns = 1084;
// beam TBeam -> rhythm canvas; library frame
constexpr uint32_t MsgBeamPaint = 1085;
// not named -> beam TBeam (every member repaints)
constexpr uint32_t MsgBeamRedrawSigns = 1086;
// sign asks at each layout; canvas answers -> rhythm canvas; then the sign
constexpr uint32_t MsgSignAskSpacing = 1087;
// beam being destroyed -> rhythm canvas (its beam place becomes empty)
constexpr uint32_t MsgBeamReleased = 1088;
// tie TTie (paint); sign asks with W 4 or 6; canvas answers -> rhythm canvas; then the sign
constexpr uint32_t MsgTiePaint = 1089;
// tuplet bracket TTriolet; a sign leaving its bracket -> rhythm canvas; the bracket
constexpr uint32_t MsgTrioletPaint = 1090;
// time-signature glyph TFraction (sent or posted) -> rhythm canvas; library frame
constexpr uint32_t MsgFractionPaint = 1091;
// bar TBar (sent or posted) -> rhythm canvas; library frame
constexpr uint32_t MsgBarPaint = 1092;
// note-value sign (colour states, flash) -> rhythm canvas; library frame
constexpr uint32_t MsgSignShow = 1093;
// beam -> rhythm canvas (draws on the control)
constexpr uint32_t MsgBeamDrawBitmap = 1094;
// session clock THorloge.Click -> owner exercise window (opens the pause window)
constexpr uint32_t WM_CLOCKSTOPPED = 1095;
// pause window TForm_Suspend on losing the focus -> owner exercise window
constexpr uint32_t WM_PAUSEENDED = 1096;
// sign asks; rhythm canvas answers with the same number -> rhythm canvas; then the sign
constexpr uint32_t MsgSignAskRestsInBeams = 1097;
// metronome button (10, 11); rhythm canvas (0, 1, 2); metronome timer (0) -> rhythm window; metronome button;...
constexpr uint32_t WM_TICTAC = 1098;
// note-value sign after a move -> rhythm canvas (no action)
constexpr uint32_t MsgSignMoved = 1099;
// note-value glyph TValDraw.MouseMove -> parent (palette owner)
constexpr uint32_t MsgValDrawHover = 1100;
// TValDraw.MouseUp; rest window and note-or-rest dialog to themselves -> parent: tempo box, beat panel, value...
constexpr uint32_t MsgValDrawClick = 1101;
// value chooser TForm_ValSelect; rhythm window (W 1 to the copy) -> rhythm canvas (command target)
constexpr uint32_t MsgEditSigns = 1102;
// time-signature chooser TForm_TimeSig; pattern editor (closing); rhythm window -> notify window: rhythm canv...
constexpr uint32_t MsgTimeSignature = 1103;
// display settings dialog (apply); rhythm canvas (echo); rhythm window -> rhythm window and rhythm canvas
constexpr uint32_t MsgDisplaySettings = 1105;
// pattern editor (closing); rhythm window forwards -> rhythm window, then the rhythm canvas
constexpr uint32_t MsgPatternGrid = 1106;
// pattern editor (closing); rhythm window forwards -> rhythm window, then the rhythm canvas
constexpr uint32_t MsgPatternRests = 1107;
// pattern editor (closing); rhythm window forwards -> rhythm window, then the rhythm canvas
constexpr uint32_t MsgPatternTies = 1108;
// pattern editor (closing); rhythm window forwards 0 and 1 -> rhythm window, then the rhythm canvas
constexpr uint32_t MsgPatternDepth = 1109;
// rhythm canvas (SetBeatTicks) -> rhythm window (tempo box)
constexpr uint32_t MsgBeatTicks = 1110;
// pattern save dialog (W 0), pattern browser (W 2) -> pattern editor; rhythm window; curriculum editor's patt...
constexpr uint32_t MsgPatternChosen = 1111;
// series save dialog (W 0), series browser (W 2) -> rhythm window
constexpr uint32_t MsgSeriesChosen = 1112;
// tolerance dialog -> canvas; canvas echoes -> window; rhythm window (cycle, settings) -> rhythm canvas; rhyt...
constexpr uint32_t MsgTolerance = 1114;
// value chooser (writing box) -> rhythm window
constexpr uint32_t MsgWritingBox = 1115;
// rhythm canvas; rhythm window to itself -> rhythm window
constexpr uint32_t MsgSignsChanged = 1116;
// pattern editor (caption update, closing) -> notify window (rhythm window)
constexpr uint32_t MsgPatternEditorState = 1117;
// TFraction.MouseUp -> canvas; canvas -> window; library frame passes it on -> rhythm canvas; rhythm window; ...
constexpr uint32_t MsgFractionClick = 1118;
// TMidiInput hidden window (synchronous send) -> owner: interval window, melody canvas, note pad, keyboard wi...
constexpr uint32_t MsgMidiInput = 1119;
// pattern browser on closing; pattern editor forwards -> pattern editor; rhythm window
constexpr uint32_t MsgPatternLevels = 1122;
// series browser on closing -> rhythm window
constexpr uint32_t MsgSeriesLevels = 1123;
// rhythm window after giving up its MIDI output -> main window (no effect)
constexpr uint32_t MsgRhythmWindow = 1124;
// session clock THorloge.Tick (countdown reached 00:00:00) -> owner exercise window
constexpr uint32_t WM_CLOCKALERT = 1126;
// exercise windows (help opened or closed) -> main window
constexpr uint32_t MsgHelpState = 1127;
// clef control TCustomCle.MouseUp (left button) -> owner: melody canvas, reading canvas, editor cycle panels
constexpr uint32_t MsgClefClick = 1129;
// the exercise window that frees the pitch detector -> melody window; intonation window
constexpr uint32_t MsgFreeDetectorAttachment = 1131;
// melody window (keys that are not shortcuts) -> melody canvas
constexpr uint32_t MsgCanvasKey = 1132;
// pitch detector (AnalyseBuffer, ReportSilence; interface thread) -> notify window: melody window/canvas, voc...
constexpr uint32_t MsgPitchChanged = 1135;
// capture thread (blocking send) -> notify window (answers with ReportSilence)
constexpr uint32_t MsgCaptureSilence = 1136;
// capture thread (blocking send) -> notify window (answers with AnalyseNow)
constexpr uint32_t MsgCapturePitch = 1137;
// interval check box TCDCheckBox (managed click) -> its group box TGroupChechBox
constexpr uint32_t MsgIntervalBoxClick = 1186;
// interval check box TCDCheckBox (right press) -> its group box TGroupChechBox
constexpr uint32_t MsgIntervalBoxRightClick = 1187;
// group box TGroupChechBox -> its progression group TPanelGroup
constexpr uint32_t MsgOpenIntervalCount = 1188;
// save-cycle dialog (after a store, not in import); editor main window forwards -> editor main window, then t...
constexpr uint32_t MsgCycleSaved = 1189;
// inflating panel's watch thread (or any sender) -> inflating panel TInFlatePanelGDIP (deflates)
constexpr uint32_t MsgInflateClose = 1234;
// not named -> inflating panel (countdown back to 2000)
constexpr uint32_t MsgInflateKeepOpen = 1235;
// shortcut helper TForm_ShortCut; rhythm canvas (MIDI shortcuts); number inferred, see notes -> rhythm window...
constexpr uint32_t MsgShortcutKey = 45102;
// intonation window TForm_Justavo -> note pad TForm_Lecture; full keyboard window
constexpr uint32_t MsgPadState = 1138;
// rhythm window (posted on resize) -> writing window TForm_RythmEx; rhythm canvas
constexpr uint32_t MsgShowCopy = 1139;
// rhythm canvas or its copy, on a mouse press -> parent (host form; ignored)
constexpr uint32_t MsgCopyMouseDown = 1140;
// rhythm canvas, after every edit (MsgEditSigns) -> the rhythm canvas itself
constexpr uint32_t MsgListToGenerator = 1141;
// rhythm window (answer to MsgRhythmNotify 11; size presets) -> display settings dialog TForm_BatucaParam
constexpr uint32_t MsgDisplayDialogUpdate = 1142;
// rhythm window (answer to MsgRhythmNotify 40) -> sound dialogs (instrument, pitch)
constexpr uint32_t MsgAutoSaveState = 1143;

// Registered messages between programs: their names (see RegisterWindowMessage).
constexpr const char* kRegisteredMidiOutTest = "MidiOutTest";
constexpr const char* kRegisteredIsModeEvolution = "IsModeEvolution";
constexpr const char* kRegisteredMidCommand = "MidCommand";
// A second start of the training program asks the running one to come to the front.
constexpr const char* kRegisteredVocarisRaise = "VocarisRaise";

}  // namespace vocaris
