#include "shell/unsaved_session.h"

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

void NoteSessionNotKeptAtSessionEnd(const QString& pupil, const QString& sessionName, int mark,
                                    const QString& reason) {
  NoteSession({{QStringLiteral("pupil"), pupil},
               {QStringLiteral("session"), sessionName},
               {QStringLiteral("mark"), mark},
               {QStringLiteral("failed"), reason.isEmpty() ? QStringLiteral("-") : reason}});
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

}  // namespace vocaris
