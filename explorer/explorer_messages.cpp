/*
 * Supplies the wording the explorer shows, in French or English. Numbered texts sit in one
 * constant table, found by binary search, and a number the table lacks gives a visible placeholder
 * instead of an error. A few messages without a number are written out in their own functions. The
 * choice of language is shared state: SetExplorerLanguages stores it and the functions that follow
 * it read it again at every call, so the language has to be set before a text is asked for.
 */
#include "explorer/explorer_messages.h"

#include "foundation/language.h"
#include "shell/store_try.h"

#include <algorithm>
#include <iterator>

namespace vocaris {

// The language OptelLanguage and the unnumbered messages follow. Only 1 means English: the tests
// compare with 1 alone, so 0, 2 or 255 all give French. It starts at 0, so a text asked for before
// the user's setting is read comes out in French. Being atomic, it can be read from one thread
// while another stores it.
std::atomic<uint8_t> ExplorerLanguage{0};

namespace {

// One numbered text in both languages. The table's entries are filled by position, and the two
// texts have the same type, so a French and an English text put in the wrong order would still
// compile and simply show the wrong language.
struct TOptelText {
  // The search key, to be used once only: with two entries of the same number, the search would
  // stop at the first and the second would never be shown.
  uint32_t number;
  // UTF-8, since the lookup decodes it as such; accented letters depend on it. Line breaks inside
  // a text are carriage returns, and a mark such as the %1 of 5084 is returned as it stands, for
  // the caller to fill in.
  const char* french;
  // Has to carry the same marks as the French text: a caller fills in %1 without knowing which
  // language it was given.
  const char* english;
};

// Sorted by number. 5026 and 5082 have no text in either language. 5083 says
// that a period is empty, so that empty is not taken for broken; 5085 to
// 5089 are the notes under an interval session's figures read back from the
// base (a damaged row, what its ranges leave open, or a row an earlier
// version may have stored with a dropped question counted).
constexpr TOptelText kOptelTexts[] = {
    {5001, "Ce programme est déjà en cours d'exécution !",
     "This program is already running !"},
    {5002, "La liaison avec la base distante a été déconnectée",
     "The connection with the remote database has been disconnected"},
    {5003, "Le programme bascule sur la base Vocaris locale",
     "The program switches to the local Vocaris database"},
    {5004, "Applique les modifications et\rDésigne cet emplacement comme\rnouvelle base",
     "Applies the changes and\rDesignates this location as\rnew database"},
    {5005, "Ferme cette fenêtre en conservant son état.\rPermet de revenir sans attendre la réponse du réseaux.",
     "Closes this window retaining its State.\rTo return without waiting for the response of the networks."},
    {5006, "Ferme cette fenêtre en libérant la mémoire",
     "Closes this window and frees the memory"},
    {5007, "Défaire",
     "Undo"},
    {5008, "Supprime les modifications et\rrétablit la base d'origine",
     "Removes changes and\rRestores the original database"},
    {5009, "Ferme la fenêtre sans appliquer les modifications",
     "Closes the window without applying the changes"},
    {5010, "Réseau",
     "Network"},
    {5011, "Bureau",
     "Desk"},
    {5012, "Base de Vocaris locale",
     "Local database of Vocaris"},
    {5013, "Base sur l'ordinateur du réseau :",
     "Database on the network computer:"},
    {5014, "Recherche de Bases Vocaris distantes",
     "Remote Vocaris databases search"},
    {5015, "Langue",
     "Language"},
    {5016, "Note/20",
     "Mark/20"},
    {5017, "la Page",
     "the page"},
    {5018, "Tous classés par Utilisateur",
     "All: classified by user"},
    {5019, "Utilisateurs sélectionnés",
     "Selected users"},
    {5020, "Tous : bulletins individuels",
     "All: individual reports"},
    {5021, "Sélection : bulletins individuels",
     "Selected: individual reports"},
    {5022, "par période",
     "by period"},
    {5023, "du",
     "from"},
    {5024, "au",
     "to"},
    {5025, "Prévisualisation",
     "Preview"},
    {5027, "Imprimer",
     "Print"},
    {5028, "Présentation",
     "Presentation"},
    {5029, "Quitter",
     "Quit"},
    {5030, "Liste des utilisateurs sélectionnés",
     "List of selected users"},
    {5031, "^ retirer ^",
     "^ Remove ^"},
    {5032, "<< ajouter <<",
     "<< Add <<"},
    {5033, "Impression des relevés\rde fréquentation",
     "Print attendance\rstatements"},
    {5034, "Utilisateur enregistré",
     "Registered user"},
    {5035, "dernière",
     "last"},
    {5036, "Auteur des sessions",
     "Users of the sessions"},
    {5037, "date",
     "date"},
    {5038, "Sélection du type d'état à produire",
     "Selection of the type of report to produce"},
    {5039, "Tous classés chronologiquement",
     "All: classified chronologically"},
    {5040, "Base Vocaris locale",
     "Local database Vocaris"},
    {5041, "Base distante désignée",
     "Remote database identified"},
    {5042, "Base distante",
     "Remote database"},
    {5043, "Création d'états pour les résultats de session",
     "Creating reports for the session results"},
    {5044, "Modifier ce texte à votre convenance",
     "Modify this text at your convenience"},
    {5045, "relevé d'utilisation",
     "statement of use"},
    {5046, "Pour modifier le texte de l'entête et du pied de page",
     "To change the text of the header and footer"},
    {5047, "Modifier la fonte",
     "Change the font"},
    {5048, "Enregistrer les modifications",
     "Save the changes"},
    {5049, "Rétablir",
     "Restore"},
    {5050, "Fermer",
     "Close"},
    {5051, "En-tête",
     "Header"},
    {5052, "Pied de page",
     "Footer"},
    {5053, "gauche\r\ncentré\r\ndroite\r\n",
     "left\r\ncenter\r\nright\r\n"},
    {5054, "Modifier ce texte en cliquant sur le bouton \"Présentation\"",
     "Change this text by clicking on the \"Presentation\" button"},
    {5055, "Période",
     "Period"},
    {5056, "Utilisateur",
     "User"},
    {5057, "Session",
     "Session"},
    {5058, "Note sur 20",
     "Mark on 20"},
    {5059, "durée",
     "duration"},
    {5060, "volume",
     "volume"},
    {5061, "imprimé le",
     "printed on"},
    {5062, "Page",
     "Page"},
    {5063, "Nom",
     "Name"},
    {5064, "Spanivo : Sens mélodique",
     "Spanivo : Melodic direction"},
    {5065, "Spanivo : Dictée d'intervalles",
     "Spanivo : Interval dictation"},
    {5066, "Justavo : Lecture de notes",
     "Justavo : Note reading"},
    {5067, "Justavo : Dictée de notes",
     "Justavo : Note dictation"},
    {5068, "Justavo : Lecture instrumentale",
     "Justavo : Instrumental reading"},
    {5069, "Justavo : Lecture chantée",
     "Justavo : Sung reading"},
    {5070, "Cantabo : Dictée mélodique à 1 voix",
     "Cantabo : Melodic dictation, 1 voice"},
    {5071, "Cantabo : Dictée mélodique à 2 voix",
     "Cantabo : Melodic dictation, 2 voices"},
    {5072, "Cantabo : Dictée mélodique à 3 voix",
     "Cantabo : Melodic dictation, 3 voices"},
    {5073, "Cantabo : Dictée mélodique à 4 voix",
     "Cantabo : Melodic dictation, 4 voices"},
    {5074, "Cantabo : Lecture chantée",
     "Cantabo : Sung reading"},
    {5075, "Cantabo : Lecture instrumentale",
     "Cantabo : Instrumental reading"},
    {5076, "Pulsaro : Lecture rythmique",
     "Pulsaro : Rhythmic reading"},
    {5077, "Pulsaro : Dictée rythmique",
     "Pulsaro : Rhythmic dictation"},
    {5078, "nombre",
     "count"},
    {5079, "suite de",
     "suite of"},
    {5080, "à suivre",
     "to follow"},
    {5081, "fin du relevé",
     "end of statement"},
    {5083, "Aucune séance ne correspond à ce choix : il n'y a rien à imprimer.",
     "No session matches this choice: there is nothing to print."},
    {5084, "Le relevé n'a pas pu être écrit vers « %1 » : rien n'a été imprimé ni remplacé. Vérifiez l'imprimante, "
           "ou que le dossier du fichier existe, que vous pouvez y écrire et que le disque a de la place.",
     "The statement could not be written to \"%1\": nothing was printed or replaced. Check the printer, or that "
     "the file's folder exists, that you may write in it and that the disk has room."},
    {5085, "(la note enregistrée ne s'accorde avec aucune séance possible : la ligne de la base est abîmée ;\r"
           "ces chiffres la lisent comme si chaque question posée avait été trouvée)",
     "(the stored mark fits no session the exercise can leave: the base's row is damaged;\r"
     "these figures read it as if every question asked had been found)"},
    {5086, "(fourchettes : de la plus petite à la plus grande valeur possible ; la base ne garde pas quelles\r"
           "questions sont restées sans réponse, comme la dernière, ni sur quels intervalles)",
     "(ranges: from the smallest to the largest possible value; the base does not keep which\r"
     "questions were left without an answer, such as the last one, nor on which intervals)"},
    {5087, "(fourchette : de la plus petite à la plus grande valeur possible ; la base ne garde pas quelles\r"
           "réponses ont été trouvées par élimination, qui ne comptent pas justes)",
     "(range: from the smallest to the largest possible value; the base does not keep which\r"
     "answers were found by elimination, which do not count as right)"},
    {5088, "(fourchettes : de la plus petite à la plus grande valeur possible ; la base ne garde pas quelles\r"
           "questions sont restées sans réponse, comme la dernière, ni sur quels intervalles, ni quelles\r"
           "réponses ont été trouvées par élimination, qui ne comptent pas justes)",
     "(ranges: from the smallest to the largest possible value; the base does not keep which\r"
     "questions were left without an answer, such as the last one, nor on which intervals, nor which\r"
     "answers were found by elimination, which do not count as right)"},
    {5089, "(une version antérieure de Vocaris comptait parmi les questions posées une question abandonnée\r"
           "sans sa réponse, son intervalle fermé pendant qu'elle était posée : pour une ligne qu'elle a\r"
           "enregistrée, les chiffres de l'élève peuvent différer de ceux-ci)",
     "(an earlier version of Vocaris counted among the questions asked a question dropped without\r"
     "its answer, its interval closed while it was asked: for a row it stored, the pupil's figures\r"
     "may differ from these)"},
    {50206, "Configuration Imprimante",
     "Printer Setup"},
};

// Gives the entry of a number, or null when there is none. The binary search relies on the table's
// ascending order: an entry added out of place would make some numbers impossible to find, with no
// error from the compiler. The pointer leads into the constant table, so it stays valid and nobody
// frees it.
const TOptelText* FindOptelText(uint32_t number) {
  const auto* end = std::end(kOptelTexts);
  // Stops at the first entry whose number is not below the one sought, which need not be a match:
  // 5026 stops at 5027, 5090 stops at 50206, and 50207 runs to the end.
  const auto* it = std::lower_bound(std::begin(kOptelTexts), end, number,
                                    [](const TOptelText& t, uint32_t n) { return t.number < n; });
  // The end is tested first because there is no entry there to read. The equality then rejects a
  // mere neighbour, so 5026 gives null and not the text of 5027.
  return it != end && it->number == number ? it : nullptr;
}

// Shown in place of a text whose number is not in the table, the same in both languages, so that a
// wrong number is seen on screen and not taken for an empty label.
const QString kOptelMissing = QStringLiteral("-?-");

}  // namespace

// The French text whatever the current language; the startup checks use it for 5001, before the
// user's language has been read.
QString OptelLangFr(uint32_t number) {
  const TOptelText* t = FindOptelText(number);
  return t ? QString::fromUtf8(t->french) : kOptelMissing;
}

// The English counterpart, equally independent of the current language and with the same
// placeholder for an unknown number.
QString OptelLangEn(uint32_t number) {
  const TOptelText* t = FindOptelText(number);
  return t ? QString::fromUtf8(t->english) : kOptelMissing;
}

QString ExplorerNoSessionText() {
  return ExplorerLanguage == 1 ? QStringLiteral("No session matches this search.")
                               : QStringLiteral("Aucune session ne correspond à cette recherche.");
}

// The language is read at the moment of the call and the text returned by value, so a label
// already filled keeps its old wording after a change of language until its text is asked for
// again.
QString OptelLanguage(uint32_t number) { return ExplorerLanguage == 1 ? OptelLangEn(number) : OptelLangFr(number); }

// Takes message 169 from the general message table, the same one the startup checks pass on when
// the base cannot be opened. ExplorerBaseOpened shows this text when the module reports the
// opening as held.
QString ExplorerBaseHeldText() { return BaseHeldText(GetMessageText(169)); }

// `held` tells a base in use by another program from other failures. Only the first advises trying
// again, since that cause can pass by itself.
QString ListNotReadText(bool held) {
  if (ExplorerLanguage == 1)
    return held ? QStringLiteral("The list could not be read: another program is using the base. Try again in a "
                                 "moment.")
                : QStringLiteral("The list could not be read.");
  return held ? QStringLiteral("La liste n'a pas pu être lue : un autre programme utilise la base. Réessayez dans "
                               "un moment.")
              : QStringLiteral("La liste n'a pas pu être lue.");
}

// Changes the explorer's texts, the shared interface language and the toolkit's own translations
// together; storing ExplorerLanguage alone would leave windows in two languages. The value is
// stored unchecked, so callers reduce it first: ReadExplorerLanguage turns any setting other than
// 1 into 0.
void SetExplorerLanguages(uint8_t language) {
  ExplorerLanguage = language;
  InterfaceLanguage = language;
  UseToolkitTranslation(language);
}

// The general failure sentence, followed by the reason when there is one. The reason is added as
// it stands, so it should already be in the user's language.
QString OperationFailedText(const QString& refusal) {
  // Two carriage returns leave a blank line before the reason; with an empty reason they are left
  // out too, so the message does not end in blank lines.
  return (ExplorerLanguage == 1 ? QStringLiteral("The operation failed.") : QStringLiteral("L'opération a échoué")) +
         (refusal.isEmpty() ? QString() : QStringLiteral("\r\r") + refusal);
}

}  // namespace vocaris
