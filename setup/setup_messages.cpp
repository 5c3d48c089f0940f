/*
 * Turns a numeric text id into the installer's or the uninstaller's message, in French or English.
 * Each program has its own sorted table, its own language value and its own lookups: one per
 * language, and one that picks between them by that value. A lookup searches the table, decodes
 * the text from UTF-8 and puts the support address in for "%1"; an id the table lacks gives "?".
 * Markers such as "%2" are left for the caller to fill. The last two functions work out a language
 * but store nothing, so the caller has to set the value itself.
 */
#include "setup/setup_messages.h"

#include <algorithm>
#include <iterator>

namespace vocaris {

// 0 is French and 1 is English, so the installer's texts come in French until something else is
// stored here. The value is read anew at each lookup: a change counts from the next text asked
// for, while strings already handed out keep their language. One thread may store it while another
// looks up a text, but a message built from several lookups can mix languages if the change falls
// between them.
std::atomic<uint8_t> NstaLanguage{0};
// Kept apart from the installer's value, so setting one has no effect on the other program's
// texts. UnInstall_Lang reads it; the lookups for a fixed language do not.
std::atomic<uint8_t> UnInstallLanguage{0};

// SetupText decodes this as Latin-1, while the texts around it are decoded as UTF-8. Plain ASCII
// reads the same both ways; an accented letter saved as UTF-8 would turn into two wrong
// characters.
const char* const kSupportAddress = "assistance@ormavel.fr";
const char* const kMakerWebAddress = "https://www.ormavel.fr";

namespace {

// One message in both languages. The tables list these as plain triples, so the order of the
// fields matters: swapping french and english would still compile and show each user the other
// language. Holding just a number and two pointers to literals lets the tables be constexpr; a
// QString is made only when a text is asked for.
struct TSetupText {
  // The search key: ids must rise from entry to entry, and none may come twice. Gaps are fine, as
  // between 116 and 136. Callers ask by number, so renumbering an entry means changing them too.
  int id;
  // UTF-8 text in which "\r" marks a line break and "%1", "%2" and "%3" mark values. Both
  // languages need the same markers, since PackageFailureText, for one, fills them without asking
  // which language it got. The lookups pass "\r" on as it is, and PackageFailureText joins its own
  // lines with it as well.
  const char* french;
  const char* english;
};

// Sorted by id. The audio-output texts 112 and 113 stand where the installed
// multimedia version was checked on the original system, and 114 offers to
// install without sound; 163 names this system's package tools; 512 to 519
// say where the package is looked for and what to do when it is not found;
// 116 offers to complete an installation whose completion did not end; 520 lists where the package was looked for;
// 521 says who may write the completed base; 522 names the recorded base a completion
// found missing and the one the settings name in its place; 523 to 527 say which base
// a completion left the computer on and how it came by it ("%3" its pupils and
// sessions, 525, or nothing), 528 how to designate the school's base, 529 refuses a
// designated folder that holds no base, 530 says why a base's pupils and sessions were not
// counted, 531 names what an earlier base left in the default folder, 532 and 533 refuse a
// designated backup or place of backups, 534 a --base without its folder, 535 counts a base
// once its files have one name again; 103 names the suite's version, the build's.
// 9004 names the package tools and 9005 says how the kept bases go; 9030 stops a
// second copy of the uninstaller while one is open; 9031 to 9033 list the backups earlier moves
// of the base left in their old folders; 9034 names the accounts whose settings stayed.
// 170 to 183 and 9017 to 9029 follow a run of the package tools: the
// windows' titles, the steps, and how a run failed ("%2" the tool or the
// package, "%3" its exit status or its state).
constexpr TSetupText kNstaTexts[] = {
    {101, "Installation du logiciel Vocaris", "Installation of the software Vocaris"},
    {103, "Vocaris " VOCARIS_SUITE_VERSION "\rédition complète", "Vocaris " VOCARIS_SUITE_VERSION "\rcomplete edition"},
    {105, "La formation musicale\rassistée     par\rordinateur", "The musical training \rassisted by computer"},
    {106, "Quitter", "Exit"},
    {107, "Installer le logiciel Vocaris", "Install the software Vocaris"},
    {109, "Langue (language)", "Language (langue)"},
    {112, "Aucune sortie audio n'a été trouvée sur votre ordinateur (carte son, haut-parleurs ou casque)",
     "No audio output was found on your computer (sound card, speakers or headphones)"},
    {113, "Vérifiez la configuration du son de votre système", "Check the sound configuration of your system"},
    {114,
     "Voulez-vous installer Vocaris malgré tout ?\r(Un ordinateur sans son, en salle des professeurs ou un serveur, "
     "sert aux professeurs et à l'administration.)",
     "Do you want to install Vocaris anyway?\r(A computer without sound, in the staff room or a server, serves the "
     "teachers and the administration.)"},
    {115,
     "Vocaris est déjà installé sur votre ordinateur.\rSi vous pensez devoir réinstaller le logiciel\rvous devez "
     "d'abord le désinstaller.",
     "Vocaris is already installed on your computer.\rIf you have to reinstall the software\ryou must first "
     "uninstall."},
    {116,
     "Vocaris est installé sur votre ordinateur, mais son installation n'a pas été achevée.\rVoulez-vous l'achever "
     "maintenant ?",
     "Vocaris is installed on your computer, but its installation was not completed.\rDo you want to complete it "
     "now?"},
    {136, "Vocaris va être installé sur votre ordinateur", "Vocaris will be installed on your computer"},
    {146, "Annuler", "Cancel"},
    {150, "Installation terminée", "Installation is complete"},
    {151, "Continuer >>", "Continue >>"},
    {160, "L'intallation a été interrompue.", "The installation was aborted."},
    {161, "L'application n'est pas correctement installée.", "The application is not properly installed."},
    {162, "Si vous n'êtes pas à l'origine de cette annulation", "If you are not at the origin of this cancellation"},
    {163, "c'est que l'outil d'installation des paquets a échoué.", "is that the package installation tool has failed."},
    {170, "Installation de l'application", "Installing the application"},
    {171, "L'outil des paquets installe le paquet de Vocaris…", "The package tools are installing the package of Vocaris…"},
    {172, "Un autre gestionnaire de paquets est en cours : attente de sa fin (au plus %2 s)…",
     "Another package manager is running: waiting for it to finish (at most %2 s)…"},
    {173, "Achèvement de l'installation : la base et les réglages…",
     "Completing the installation: the base and the settings…"},
    {174, "Messages de l'outil des paquets :", "Messages of the package tools:"},
    {175, "L'outil des paquets n'a pas pu installer le paquet de Vocaris.",
     "The package tools could not install the package of Vocaris."},
    {176, "%2 s'est terminé avec le code %3.", "%2 ended with exit status %3."},
    {177, "%2 n'a pas pu être lancé.", "%2 could not be started."},
    {178, "%2 a été interrompu.", "%2 was interrupted."},
    {179, "Ses dernières lignes :", "Its last lines:"},
    {180,
     "Un autre gestionnaire de paquets est en cours (les mises à jour automatiques par exemple) : attendez qu'il "
     "ait fini, puis recommencez.",
     "Another package manager is running (the automatic updates, for instance): wait for it to finish, then try "
     "again."},
    {181, "L'outil des paquets demande les droits de l'administrateur : lancez Netstall avec sudo.",
     "The package tools need the administrator's rights: start Netstall with sudo."},
    {182, "Après l'installation, l'état du paquet %2 est « %3 » et non « installed » : il n'est pas utilisable.",
     "After the installation, the state of the package %2 is \"%3\", not \"installed\": it cannot be used."},
    {183,
     "Le paquet %2 est dans l'état « %3 » : son installation a échoué.\rRéparez-le avec l'outil des paquets "
     "(apt-get install -f) ou désinstallez-le, puis recommencez.",
     "The package %2 is in the state \"%3\": its installation failed.\rRepair it with the package tools "
     "(apt-get install -f) or uninstall it, then try again."},
    {500,
     "Vos droits sont suffisants pour utiliser Vocaris,\rmais ils sont trop restreints pour l'installer.\r\r"
     "Contactez l'administrateur de votre ordinateur pour installer Vocaris",
     "Your rights are sufficient to use  Vocaris,\rbut they are too restricted to install it.\r\rContact the "
     "administrator of your computer to install Vocaris"},
    {501, "Vos droits sont suffisants pour installer et utiliser Vocaris",
     "Your rights are sufficient to install and use Vocaris"},
    {502,
     "Vous ne disposez pas des droits nécessaires à l'installation et à l'utilisation de Vocaris !\r\rContacter "
     "votre administrateur pour vous attribuer ces droits",
     "You don't have the necessary rights to install and use Vocaris!\r\rContact your administrator to attribute  "
     "you these rights"},
    {503,
     "Vous ne disposez pas des droits suffisants pour  installer Vocaris\rni pour utiliser toutes ses "
     "fonctionalités !\rVotre choix de sortie son \"midi\" ne pourra pas être sauvegardé\ret tous les paramètres de "
     "travail d'un utilisateur non enregistré ne pourront pas être sauvegardés non plus.\r\rContactez votre "
     "administrateur afin d'obtenir plus de droits",
     "You don't have sufficient rights to install Vocaris\ror to use all its features!\rYour choice of output its "
     "\"midi\" will not be saved\rnor all the work settings of a non-registered user\r\rContact your administrator "
     "to obtain more rights"},
    {504,
     "Vous ne disposez pas des droits suffisants pour  désinstaller Vocaris.\rContactez votre administrateur pour "
     "supprimer l'application.\rOu bien lancez le programme \"en tant que adiministrateur\".",
     "You don't have sufficient rights to uninstall .\rContact your administrator to remove the application.\r"
     "Either run the program \"as Administrator\"."},
    {508,
     "L'installation a été interrompue.\rVocaris n'a pas été configuré sur votre ordinateur.\rVous pourrez "
     "recommencer l'opération plus tard.",
     "The installation is interrupted.\rVocaris  has not been configured on your computer.\rYou can resume the "
     "operation later."},
    {509,
     "L'installateur a rencontré un problème inconnu et n'a pas pu initialiser la base de données\rDemandez "
     "assistance par email à\r   %1",
     "The installer has encountered an unknown problem and was unable to initialize the database\rAsk for "
     "assistance by email to\r   %1"},
    {512,
     "Le paquet de Vocaris (le fichier \"Vocaris.deb\") est introuvable : l'installation ne peut pas commencer.\r"
     "Copiez le paquet à côté de Netstall, ou dans un dossier WDATA à côté de lui, puis relancez Netstall.\r\r"
     "Si le problème persiste, contactez le support à :\r   %1",
     "The package of Vocaris (the file \"Vocaris.deb\") cannot be found: the installation cannot start.\r"
     "Copy the package beside Netstall, or into a WDATA folder beside it, then start Netstall again.\r\r"
     "If the problem persists, contact the support at:\r   %1"},
    {513, "Le paquet de Vocaris (Vocaris.deb) n'est dans aucun des dossiers où Netstall le cherche :",
     "The package of Vocaris (Vocaris.deb) is in none of the folders where Netstall looks for it:"},
    {514, "n'existe pas.", "does not exist."},
    {515, "Indiquez le dossier du paquet", "Show the folder of the package"},
    {516, "Ce dossier ne peut pas être ouvert.", "This folder cannot be opened."},
    {517, "Le dernier dossier examiné est :", "The last folder looked in is:"},
    {518, "Voulez-vous indiquer vous-même le dossier qui contient le paquet (Vocaris.deb) ?",
     "Do you want to show the folder that holds the package (Vocaris.deb) yourself?"},
    {519, "Ce dossier peut être par exemple celui d'une clé USB :\r/media/<compte>/<clé>",
     "This folder may be, for instance, that of a USB key:\r/media/<account>/<key>"},
    {520, "Le paquet a été cherché dans :", "The package was looked for in:"},
    {521,
     "Seuls les membres du groupe « vocaris » peuvent écrire dans la base : ajoutez-y chaque compte qui se sert "
     "de Vocaris (adduser <compte> vocaris).",
     "Only the members of the group \"vocaris\" may write the base: add each account that uses Vocaris to it "
     "(adduser <account> vocaris)."},
    {522,
     "La base que nommaient les réglages de l'ordinateur, %2, est introuvable ou incomplète : ils nomment "
     "désormais %3.",
     "The base the computer's settings named, %2, is missing or incomplete: they now name %3."},
    {523,
     "L'ordinateur utilise désormais la base %2 : une base neuve et vide, faite de la base de départ (aucun élève, "
     "aucune séance).",
     "The computer now uses the base %2: a new, empty base made from the starter base (no pupil, no session)."},
    {524,
     "L'ordinateur utilise désormais la base %2 : une base plus ancienne, trouvée dans ce dossier et reprise telle "
     "quelle%3.",
     "The computer now uses the base %2: an older base found in that folder and taken up as it stood%3."},
    {525, "élèves : %2, séances : %3", "pupils: %2, sessions: %3"},
    {526, "L'ordinateur utilise désormais la base désignée, %2%3.",
     "The computer now uses the designated base, %2%3."},
    {527, "L'ordinateur garde la base que nomment ses réglages, %2%3.",
     "The computer keeps the base its settings name, %2%3."},
    {528,
     "Si la base de l'école se trouve ailleurs (déplacée par l'administration avant une désinstallation, sur un "
     "partage...), désignez-la : sudo Netstall --complete --base <dossier de la base>",
     "If the school's base lies elsewhere (moved by the administration before an uninstallation, on a share...), "
     "designate it: sudo Netstall --complete --base <folder of the base>"},
    {529,
     "Le dossier %2 ne contient pas de base de Vocaris (Base/Base.abs et ShemaBase/SchemaBase.abs) : rien n'est "
     "changé.",
     "The folder %2 holds no Vocaris base (Base/Base.abs and ShemaBase/SchemaBase.abs): nothing was changed."},
    {530, "élèves et séances non comptés : %2", "pupils and sessions not counted: %2"},
    {531,
     "Le dossier %2 gardait ce qu'une base antérieure y a laissé, sans ses bases de données : %3. Cette base a "
     "été déplacée ou supprimée ; ce qu'elle a laissé reste tel quel.",
     "The folder %2 kept what an earlier base left there, without its databases: %3. That base was moved or "
     "removed; what it left stays as it is."},
    {532,
     "Le dossier %2 est une sauvegarde d'une base de Vocaris (Base.abs et SchemaBase.abs côte à côte), pas une "
     "base : rien n'est changé. Pour reprendre ce qu'elle contient, récupérez-la dans la base de l'ordinateur "
     "avec l'administration (AdminVocaris, bouton « Récupérer une Sauvegarde »).",
     "The folder %2 is a backup of a Vocaris base (Base.abs and SchemaBase.abs side by side), not a base: nothing "
     "was changed. To take up what it holds, restore it into the computer's base with the administration "
     "(AdminVocaris, button \"Restore a backup\")."},
    {533,
     "Le dossier %2 est un emplacement de sauvegardes de Vocaris (SaveList.vct), pas une base : rien n'est "
     "changé. Ses sauvegardes se récupèrent avec l'administration (AdminVocaris, bouton « Récupérer une "
     "Sauvegarde »).",
     "The folder %2 is a place of Vocaris backups (SaveList.vct), not a base: nothing was changed. Its backups are "
     "restored with the administration (AdminVocaris, button \"Restore a backup\")."},
    {534,
     "--base demande le dossier de la base : sudo Netstall --complete --base <dossier de la base>. Rien n'est "
     "changé.",
     "--base needs the folder of the base: sudo Netstall --complete --base <folder of the base>. Nothing was "
     "changed."},
    {535, "Chaque fichier ayant de nouveau un seul nom, la base %2 a pu être lue : %3.",
     "With each file back to one name, the base %2 could be read: %3."},
};

// Sorted by id like the installer's table, but numbered from 9001 up, so an id of one program is
// not found in the other's table. The texts 9022 to 9027 match 176 to 181 in order and markers,
// the six that TPackageTextIds asks for, so a change to one set may belong in the other. What "%2"
// stands for differs from text to text: a user in 9016, seconds in 9019, a package in 9028, a
// count in 9033. None of these texts holds "%1", so the support address does not appear in them.
constexpr TSetupText kUnInstallTexts[] = {
    {9001, "Vous êtes sur le point de désinstaller Vocaris.\rVoulez-vous supprimer Vocaris de votre ordinateur ?",
     "You are about to uninstall Vocaris.\rDo you want to remove Vocaris from your computer?"},
    {9002, "Oui", "Yes"},
    {9003, "Non", "No"},
    {9004,
     "Vocaris n'a pas été détecté sur cet ordinateur.\rSi toutefois vous pensez que Vocaris est installé, essayez "
     "de le désinstaller avec l'outil des paquets du système (apt remove vocaris).",
     "Vocaris was not detected on this computer.\rHowever, if you think Vocaris is installed, try to uninstall it "
     "with the system's package tools (apt remove vocaris)."},
    {9005,
     "La base de données de Vocaris ne sera pas supprimée automatiquement.\rCes données sont susceptibles d'être "
     "utilisées plus tard\rou d'être communiquées à d'autres utilisateurs.\r\rCependant vous pouvez décider de "
     "supprimer manuellement ces données : supprimez le dossier de chaque base.",
     "The database of Vocaris will not be removed automatically.\rThese data are likely to be used later\ror to be "
     "communicated to other users.\r\rHowever you can decide to remove these data manually: delete the folder of "
     "each base."},
    {9006,
     "La désinstallation est refusée : des programmes de Vocaris sont ouverts.\rFermez-les, puis relancez la "
     "désinstallation.",
     "The uninstallation is refused: programs of Vocaris are running.\rClose them, then run the uninstallation "
     "again."},
    {9007, "Ont été supprimés :", "Removed:"},
    {9008, "Sont conservées, les bases de Vocaris :", "Kept, the bases of Vocaris:"},
    {9009, "les réglages des comptes", "the settings of the accounts"},
    {9010, "les réglages de l'ordinateur :", "the settings of the computer:"},
    {9011, "le fichier", "the file"},
    {9012, "le paquet", "the package"},
    {9013, "L'outil des paquets n'a pas pu supprimer le paquet", "The package tools could not remove the package"},
    {9014, "Rien n'a été supprimé.", "Nothing was removed."},
    {9015, "le dossier", "the folder"},
    {9016, "utilisateur %2, processus %3", "user %2, process %3"},
    {9017, "Désinstallation de Vocaris", "Uninstalling Vocaris"},
    {9018, "L'outil des paquets supprime le paquet vocaris…", "The package tools are removing the package vocaris…"},
    {9019, "Un autre gestionnaire de paquets est en cours : attente de sa fin (au plus %2 s)…",
     "Another package manager is running: waiting for it to finish (at most %2 s)…"},
    {9020, "Suppression des réglages et des fichiers que le paquet ne contient pas…",
     "Removing the settings and the files the package does not hold…"},
    {9021, "Messages de l'outil des paquets :", "Messages of the package tools:"},
    {9022, "%2 s'est terminé avec le code %3.", "%2 ended with exit status %3."},
    {9023, "%2 n'a pas pu être lancé.", "%2 could not be started."},
    {9024, "%2 a été interrompu.", "%2 was interrupted."},
    {9025, "Ses dernières lignes :", "Its last lines:"},
    {9026,
     "Un autre gestionnaire de paquets est en cours (les mises à jour automatiques par exemple) : attendez qu'il "
     "ait fini, puis recommencez.",
     "Another package manager is running (the automatic updates, for instance): wait for it to finish, then try "
     "again."},
    {9027, "L'outil des paquets demande les droits de l'administrateur : lancez VocUnInst avec sudo.",
     "The package tools need the administrator's rights: start VocUnInst with sudo."},
    {9028, "Le paquet %2 n'est pas installé sur cet ordinateur.", "The package %2 is not installed on this computer."},
    {9029, "Après la suppression, l'état du paquet %2 est encore « %3 ».",
     "After the removal, the state of the package %2 is still \"%3\"."},
    {9030,
     "Le programme de désinstallation de Vocaris est déjà ouvert dans cette session : répondez dans sa fenêtre, "
     "ou fermez-la avant de le relancer.",
     "The Vocaris uninstaller is already open in this session: answer in its window, or close it before starting "
     "it again."},
    {9031,
     "Sont conservées aussi, les sauvegardes que des déplacements de la base ont laissées dans leurs anciens "
     "dossiers (l'administration les récupère ; supprimez-les vous-même si elles ne servent plus) :",
     "Kept as well, the backups that earlier moves of the base left in their old folders (the administration "
     "restores them; delete them yourself when they are no longer needed):"},
    {9032, "1 sauvegarde", "1 backup"},
    {9033, "%2 sauvegardes", "%2 backups"},
    {9034,
     "Les réglages de Vocaris de ces comptes n'ont pas pu être supprimés (leur fichier ne se laisse pas "
     "récrire par son compte) ; chacun peut supprimer son dossier ~/.config/Vocaris lui-même :",
     "The Vocaris settings of these accounts could not be removed (their file cannot be rewritten by its "
     "account); each can delete its folder ~/.config/Vocaris itself:"},
};

// Binary search in a sorted table; null when the id is absent. Taking the array by reference lets
// N follow from the table, so entries can be added with no count to keep. The result points into
// the static table and stays valid for the whole run. An entry out of order is not reported: the
// search may walk past it, and its text would come out as "?".
template <size_t N>
const TSetupText* FindSetupText(const TSetupText (&table)[N], int id) {
  // Finds the first entry whose id is not below the one asked for. In the installer's table 116
  // lands on its own entry, 120 lands on 136, and 600 lands on the end, after 535.
  const auto* it = std::lower_bound(std::begin(table), std::end(table), id,
                                    [](const TSetupText& t, int n) { return t.id < n; });
  // Landing somewhere is not yet a match: 120 stopped at 136 and is refused by its id, 600 stopped
  // at the end. The test for the end comes first because the end must not be dereferenced.
  return it != std::end(table) && it->id == id ? it : nullptr;
}

// The support address stands where a text says "%1".
QString SetupText(const char* text) {
  // The literals hold accents, "…" and "«", so their bytes must reach here as UTF-8; read as
  // Latin-1, each of these would show as two or three wrong characters.
  QString s = QString::fromUtf8(text);
  // arg() replaces the lowest-numbered marker it finds, whatever its number. Without the test, "%2
  // ended with exit status %3." would get the support address in place of "%2", and the caller
  // could no longer put the tool's name there. With "%1" present, as in 509 and 512, that is the
  // lowest one. The test looks for the characters "%1", so a "%10" would pass it as well; the
  // markers in the tables stop at "%3".
  return s.contains(QLatin1String("%1")) ? s.arg(QString::fromLatin1(kSupportAddress)) : s;
}

}  // namespace

// Gives the French text whatever NstaLanguage holds. A number the table does not have shows up as
// a lone question mark, not as an empty string, so a caller that tests for isEmpty() will not
// notice it.
QString Nsta_French(int id) {
  const TSetupText* t = FindSetupText(kNstaTexts, id);
  return t ? SetupText(t->french) : QStringLiteral("?");
}

// Takes the other field of the same entry, so an id is known in both languages or in neither.
QString Nsta_English(int id) {
  const TSetupText* t = FindSetupText(kNstaTexts, id);
  return t ? SetupText(t->english) : QStringLiteral("?");
}

// Only 1 selects English; 0 and any other stored value give French. The signature suits the text
// argument of PackageFailureText, which fills "%2" and "%3" itself: given 176 for the exit status,
// "apt-get" and 100 make "apt-get ended with exit status 100."
QString Nsta_Language(int id) { return NstaLanguage.load() == 1 ? Nsta_English(id) : Nsta_French(id); }

// Searches the uninstaller's table only: 9022 gives the exit-status text, while the installer's id
// for the same words, 176, gives "?".
QString UnInstall_Lang_fra(int id) {
  const TSetupText* t = FindSetupText(kUnInstallTexts, id);
  return t ? SetupText(t->french) : QStringLiteral("?");
}

// The markers come back unfilled: 9033 gives "%2 backups", and the caller puts in the number. A
// single backup has its own wording in 9032.
QString UnInstall_Lang_eng(int id) {
  const TSetupText* t = FindSetupText(kUnInstallTexts, id);
  return t ? SetupText(t->english) : QStringLiteral("?");
}

// Follows the installer's rule: 1 is English, the rest French. UninstallerLanguage returns only 0
// or 1, so its result can be stored in UnInstallLanguage directly.
QString UnInstall_Lang(int id) {
  return UnInstallLanguage.load() == 1 ? UnInstall_Lang_eng(id) : UnInstall_Lang_fra(id);
}

// The default goes the other way from the lookups: there a value that is not 1 means French, here
// a name that is not "français" means English. A Spanish or German name, or an empty one, thus
// gives English.
uint8_t InstallerLanguageFromLocale(const QString& nativeLanguageName) {
  // Case is ignored, so "Français" gives 0 too, but the whole name must match: "français (Canada)"
  // gives 1, and so does "French".
  return nativeLanguageName.compare(QStringLiteral("français"), Qt::CaseInsensitive) == 0 ? 0 : 1;
}

// A recorded choice comes before the system's language; the name is looked at only when there is
// none. The optional is needed because 0 is a real choice, French, and must not be taken for
// nothing recorded.
uint8_t UninstallerLanguage(std::optional<int> vocarLang, const QString& nativeLanguageName) {
  // This asks whether vocarLang holds a number, not whether the number differs from 0. A held 0 on
  // an English computer gives French, a held 1 on a French one gives English, and a held 2 or -1
  // becomes 0, so the result stays within the two languages.
  if (vocarLang) return *vocarLang == 1 ? 1 : 0;
  return InstallerLanguageFromLocale(nativeLanguageName);
}

}  // namespace vocaris
