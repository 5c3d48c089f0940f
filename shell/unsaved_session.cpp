#include "shell/unsaved_session.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "shell/login_rules.h"
#include "shell/session_report.h"

namespace vocaris {

namespace {
const QString kVocarisUserKey = QStringLiteral("Software\\Vocaris");
const QString kKeptValue = QStringLiteral("KeptAtSessionEnd");
const QString kUnsavedValue = QStringLiteral("UnsavedSessions");
}  // namespace

bool AskToSaveUnsavedSession(const TResultat& r) {
  if (r.Saved || r.Answers == 0 || r.UserCode == 0) return false;
  const QString text =
      (InterfaceLanguage == 1 ? QStringLiteral("%1, this session (mark: %2 out of 20) has not been saved yet.\r"
                                               "Do you want to save it?")
                              : QStringLiteral("%1, cette séance (note\u00A0: %2 sur 20) n'est pas encore "
                                               "enregistrée.\rVoulez-vous l'enregistrer\u00A0?"))
          .arg(NameInText(r.UserName))
          .arg(r.Mark);
  return MessageDlg(text, DialogType::Confirmation, DialogButton::Yes | DialogButton::No) == mrYes;
}

namespace {
void NoteSession(QJsonObject note) {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kVocarisUserKey, true)) return;
  QJsonArray kept = QJsonDocument::fromJson(reg.ReadString(kKeptValue).value_or(QString()).toUtf8()).array();
  kept.append(note);
  reg.WriteString(kKeptValue, QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
}
}  // namespace

void NoteSessionKeptAtSessionEnd(const QString& pupil, const QString& sessionName, int mark) {
  NoteSession({{QStringLiteral("pupil"), pupil}, {QStringLiteral("session"), sessionName}, {QStringLiteral("mark"), mark}});
}

QStringList TakeSessionsKeptAtSessionEnd() {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kVocarisUserKey, false) || !reg.ValueExists(kKeptValue)) return {};
  const QJsonArray kept = QJsonDocument::fromJson(reg.ReadString(kKeptValue).value_or(QString()).toUtf8()).array();
  reg.DeleteValue(kKeptValue);
  QStringList texts;
  const bool english = InterfaceLanguage == 1;
  for (const QJsonValue& v : kept) {
    const QJsonObject o = v.toObject();
    const QString pupil = NameInText(o.value(QStringLiteral("pupil")).toString());
    QString session = SessionDisplayName(o.value(QStringLiteral("session")).toString());
    if (session.isEmpty()) session = o.value(QStringLiteral("session")).toString();
    const int mark = o.value(QStringLiteral("mark")).toInt();
    // A failed store noted by an earlier version, without its row: told only.
    if (o.contains(QStringLiteral("failed"))) {
      QString reason = o.value(QStringLiteral("failed")).toString();
      if (reason == QLatin1String("-")) reason.clear();
      texts << (english ? QStringLiteral("%1, your session %2 (mark: %3 out of 20) could not be saved when the "
                                         "computer's session ended.")
                        : QStringLiteral("%1, votre séance %2 (note\u00A0: %3 sur 20) n'a pas pu être enregistrée "
                                         "à la fermeture de la session de l'ordinateur."))
                       .arg(pupil, QuotedNameInText(session.trimmed()))
                       .arg(mark) +
                   (reason.isEmpty() ? QString() : QLatin1Char('\r') + reason);
      continue;
    }
    texts << (english ? QStringLiteral("%1, your session %2 (mark: %3 out of 20) was saved as it stood when the "
                                       "computer's session ended.")
                      : QStringLiteral("%1, votre séance %2 (note\u00A0: %3 sur 20) a été enregistrée telle quelle "
                                       "à la fermeture de la session de l'ordinateur."))
                 .arg(pupil, QuotedNameInText(session.trimmed()))
                 .arg(mark);
  }
  return texts;
}

// ---------------------------------------------------------------- kept sessions

namespace {

// The kept sessions live in the user's settings as one value: their maps in
// the toolkit's stream (which keeps a byte array a byte array), after a mark
// and the stream's digest, in base 64. The stream takes a list's length as it
// finds it and makes room for that many items first: stray bytes read as a
// length would have it ask for gigabytes, so only a stream its digest vouches
// for is read.
const QByteArray kKeptMark = QByteArrayLiteral("VKS1");

QByteArray KeptDigest(const QByteArray& stream) { return QCryptographicHash::hash(stream, QCryptographicHash::Sha256); }

QVariantList ReadKept() {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kVocarisUserKey, false)) return {};
  const QByteArray bytes = QByteArray::fromBase64(reg.ReadString(kUnsavedValue).value_or(QString()).toLatin1());
  const qsizetype head = kKeptMark.size() + KeptDigest({}).size();
  if (bytes.size() < head || !bytes.startsWith(kKeptMark)) return {};
  const QByteArray stream = bytes.mid(head);
  if (KeptDigest(stream) != bytes.mid(kKeptMark.size(), head - kKeptMark.size())) return {};
  QDataStream in(stream);
  in.setVersion(QDataStream::Qt_6_0);
  QVariantList kept;
  in >> kept;
  return in.status() == QDataStream::Ok ? kept : QVariantList();
}

bool WriteKept(const QVariantList& kept) {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kVocarisUserKey, true)) return false;
  if (kept.isEmpty()) return !reg.ValueExists(kUnsavedValue) || reg.DeleteValue(kUnsavedValue);
  QByteArray stream;
  QDataStream out(&stream, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  out << kept;
  return reg.WriteString(kUnsavedValue, QString::fromLatin1((kKeptMark + KeptDigest(stream) + stream).toBase64()));
}

QVariantMap KeptMap(const TStoredSession& s, const QString& why, bool atDesktopEnd) {
  return {{QStringLiteral("pupil"), s.Pupil},       {QStringLiteral("session"), s.SessionName},
          {QStringLiteral("mark"), s.Mark},         {QStringLiteral("row"), s.Row},
          {QStringLiteral("last"), s.LastSession},  {QStringLiteral("why"), why},
          {QStringLiteral("desktopEnd"), atDesktopEnd}};
}

TKeptSession KeptOf(const QVariantMap& m) {
  TKeptSession k{};
  k.Session.Pupil = m.value(QStringLiteral("pupil")).toString();
  k.Session.SessionName = m.value(QStringLiteral("session")).toString();
  k.Session.Mark = m.value(QStringLiteral("mark")).toInt();
  k.Session.Row = m.value(QStringLiteral("row")).toMap();
  k.Session.LastSession = m.value(QStringLiteral("last")).toMap();
  k.Why = m.value(QStringLiteral("why")).toString();
  k.AtDesktopEnd = m.value(QStringLiteral("desktopEnd")).toBool();
  return k;
}

// Two looks at the list are the same session when every field is.
bool SameKept(const QVariant& a, const QVariant& b) { return a.toMap() == b.toMap(); }

// Takes one kept session out of the list as it stands now.
void DropKept(const QVariant& kept) {
  QVariantList now = ReadKept();
  for (qsizetype i = 0; i < now.size(); ++i)
    if (SameKept(now[i], kept)) {
      now.removeAt(i);
      break;
    }
  WriteKept(now);
}

QString KeptQuestion(const TKeptSession& k) {
  const bool english = InterfaceLanguage == 1;
  QString session = SessionDisplayName(k.Session.SessionName);
  if (session.isEmpty()) session = k.Session.SessionName;
  const QString when = !k.AtDesktopEnd ? QString()
                       : english       ? QStringLiteral(" when the computer's session ended")
                                       : QStringLiteral(" à la fermeture de la session de l'ordinateur");
  return (english ? QStringLiteral("%1, your session %2 (mark: %3 out of 20) could not be saved%4.")
                  : QStringLiteral("%1, votre séance %2 (note\u00A0: %3 sur 20) n'a pas pu être enregistrée%4."))
             .arg(NameInText(k.Session.Pupil), QuotedNameInText(session.trimmed()))
             .arg(k.Session.Mark)
             .arg(when) +
         (k.Why.isEmpty() ? QString() : QLatin1Char('\r') + k.Why) + QLatin1Char('\r') +
         (english ? QStringLiteral("Do you want to save it now?")
                  : QStringLiteral("Voulez-vous l'enregistrer maintenant\u00A0?"));
}

}  // namespace

void KeepUnsavedSession(const TStoredSession& session, const QString& why, bool atDesktopEnd) {
  QVariantList kept = ReadKept();
  kept.append(KeptMap(session, why, atDesktopEnd));
  WriteKept(kept);
}

QList<TKeptSession> KeptUnsavedSessions() {
  QList<TKeptSession> list;
  for (const QVariant& v : ReadKept()) list.append(KeptOf(v.toMap()));
  return list;
}

QString KeptSessionNote() {
  return InterfaceLanguage == 1
             ? QStringLiteral("The session is kept on this computer: it is tried again with the next session "
                              "saved, and offered at the next start of Vocaris.")
             : QStringLiteral("La séance est gardée sur cet ordinateur\u00A0: elle sera tentée de nouveau avec la "
                              "prochaine séance enregistrée, et proposée au prochain démarrage de Vocaris.");
}

bool StoreKeptSessions() {
  const QVariantList kept = ReadKept();
  if (kept.isEmpty()) return true;
  const TDialogScript quiet(TDialogScript::Unattended);
  for (const QVariant& v : kept) {
    if (!StoreSession(KeptOf(v.toMap()).Session)) return false;
    DropKept(v);
  }
  return true;
}

void OfferKeptSessions() {
  for (const QVariant& v : ReadKept()) {
    const TKeptSession k = KeptOf(v.toMap());
    if (MessageDlg(KeptQuestion(k), DialogType::Confirmation, DialogButton::Yes | DialogButton::No) != mrYes) {
      DropKept(v);
      continue;
    }
    QString notSaved;
    if (StoreSession(k.Session, &notSaved))
      DropKept(v);
    else
      ShowMessageBox(notSaved + QLatin1Char('\r') + KeptSessionNote(), DialogType::Error, DialogButton::OK);
  }
}

void TellSessionsOfLastRun() {
  for (const QString& text : TakeSessionsKeptAtSessionEnd()) ShowMessage(text);
  OfferKeptSessions();
}

}  // namespace vocaris
