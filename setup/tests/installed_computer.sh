#!/usr/bin/env bash
# A school's computer, copied from this one: the built package installed by
# apt, completed by `Netstall --complete`, used by ordinary accounts of the
# suite's group, removed and purged, installed and completed again.
#
#   installed_computer.sh PACKAGE.deb PROBE OUT CHAPTER
#
# CHAPTER is one part of that story, each on an image of its own, so that
# the parts run side by side and none holds the others up:
#   accounts        installation, the accounts, the administrator's secret,
#                   removal, purge and a second installation
#   elevation       pkexec with nothing to ask, the supervisor password
#   administration  the administration as root, completions after a move,
#                   a purge after a move
#   letters         the package's fonts alone, names in other letters
# Every chapter but the first starts from the package installed and
# completed, with the accounts made.
#
# Runs as root in a mount namespace of its own, on a copy-on-write image of
# this computer's root (overlayfs on a tmpfs): apt, dpkg, accounts and
# groups are real and nothing of this computer changes. PROBE
# (installed_account_probe) tells what an account reaches with the suite's
# own routines. Each check prints "ok - ..." or "not ok - ..."; the exit
# status is the number of failed checks (77: this machine cannot make the
# image).
set -uo pipefail

deb="$(realpath "$1")"
probe="$(realpath "$2")"
out="$(realpath -m "$3")"
chapter="${4:-}"
case "$chapter" in
  accounts | elevation | administration | letters) ;;
  *) echo "no such chapter: '$chapter'"; exit 64 ;;
esac

if [ -z "${VOCARIS_IN_IMAGE:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
  mkdir -p "$out"
  VOCARIS_IN_IMAGE=1 exec unshare --mount --propagation private "$0" "$@"
fi

# ---------------------------------------------------------------- the image
image="$(mktemp -d /tmp/vocaris-computer.XXXXXX)"
# Nothing of the image stays in the system's temporary folder, not even its
# empty mount point.
trap 'umount -R -l "$image" 2>/dev/null; rmdir "$image" 2>/dev/null' EXIT
mount -t tmpfs -o size=4g tmpfs "$image" || exit 77
mkdir -p "$image/upper" "$image/work" "$image/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$image/upper,workdir=$image/work" "$image/root" || exit 77
root="$image/root"
for fs in proc sys dev; do mount --rbind "/$fs" "$root/$fs"; done
# The package and the probe cross into the image; the findings stay out.
mkdir -p "$root/srv/vocaris-test"
cp "$deb" "$root/srv/vocaris-test/Vocaris.deb"
cp "$probe" "$root/usr/local/bin/installed_account_probe"
chmod 755 "$root/usr/local/bin/installed_account_probe"
# The administration driven as root, and the computer administrator's
# consent scripted in place of pkexec (set-user-ID root, for the suite's
# supervisor-password helper alone).
bin="$(dirname "$probe")"
cp "$bin/admin_installed_probe" "$root/usr/local/bin/admin_installed_probe"
chmod 755 "$root/usr/local/bin/admin_installed_probe"
cp "$bin/scripted_pkexec" "$root/usr/local/bin/pkexec"
chown 0:0 "$root/usr/local/bin/pkexec"
chmod 4755 "$root/usr/local/bin/pkexec"

failed=0
checks=0
check() {  # check "what" command...
  local what="$1"
  shift
  checks=$((checks + 1))
  echo "== $what ($(date +%T))" >>"$out/log.txt"
  if "$@" >>"$out/log.txt" 2>&1; then
    echo "ok - $what"
  else
    echo "not ok - $what"
    failed=$((failed + 1))
  fi
}
in_image() { chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"; }
# An ordinary account's command, as a menu starts it: its own home, no
# setting of ours in the environment.
as_account() {
  local account="$1"
  shift
  chroot "$root" /usr/sbin/runuser -u "$account" -- /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin \
    HOME="/home/$account" USER="$account" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen VOCARIS_AUDIO=offline "$@"
}
said() {  # said "text" command...: the command's output holds the text
  local text="$1"
  shift
  local output
  output="$("$@" 2>&1)"
  echo "$output"
  grep -qF -- "$text" <<<"$output"
}
said_without() {  # said_without "text" command...: the command ran and its output lacks the text
  local text="$1"
  shift
  local output
  output="$("$@" 2>&1)"
  local status=$?
  echo "$output"
  [ -n "$output" ] && ! grep -qF -- "$text" <<<"$output" && [ "$status" -ne 127 ]
}
mode_is() { [ "$(stat -c '%a %U' "$root$2")" = "$1" ]; }
ended_with() {  # ended_with STATUS command...: the command's exit status is STATUS
  local want="$1"
  shift
  "$@"
  [ "$?" -eq "$want" ]
}
# A completion's end: its exit status, and its last lines (after the one
# naming the base) hold each text given.
#   completion_ends STATUS "text"... -- command...
completion_ends() {
  local want="$1" texts=() output status text
  shift
  while [ "$1" != -- ]; do texts+=("$1"); shift; done
  shift
  output="$("$@" 2>&1)"
  status=$?
  echo "$output"
  [ "$status" -eq "$want" ] || { echo "exit status $status, not $want"; return 1; }
  local last
  last="$(sed -n '/^Netstall: VocarBase = /,$p' <<<"$output")"
  for text in "${texts[@]}"; do
    grep -qF -- "$text" <<<"$last" || { echo "not in the last lines: $text"; return 1; }
  done
}
# The base the computer's settings name, as root's programs find it.
current_base() { in_image installed_account_probe base | sed -n 's/^base: //p'; }
# Every file and folder of the base keeps the base's sharing: the group
# vocaris, files rw-rw----, folders rwxrws--- with the group's default ACL.
sharing_kept() {
  local base gid bad=0 entry want got
  base="$root$(current_base)"
  gid="$(chroot "$root" getent group vocaris | cut -d: -f3)"
  [ -d "$base" ] && [ -n "$gid" ] || { echo "no base or no group"; return 1; }
  while IFS= read -r -d '' entry; do
    want=660
    [ -d "$entry" ] && want=2770
    got="$(stat -c '%a %g' "$entry")"
    if [ "$got" != "$want $gid" ]; then
      echo "not the base's sharing: $got ${entry#"$root"}"
      bad=1
    fi
    if [ -d "$entry" ] && ! getfacl -n -p "$entry" 2>/dev/null | grep -q '^default:group::rwx'; then
      echo "no default ACL for the group: ${entry#"$root"}"
      bad=1
    fi
  done < <(find "$base" \( -type f -o -type d \) -print0)
  [ "$bad" -eq 0 ]
}
# The administration as the menu runs it once elevated: root, its companions
# (the structure library) in the suite's folder.
admin_as_root() { in_image env VOCARIS_PROGRAM_DIR=/usr/lib/vocaris admin_installed_probe "$@"; }
sessions_now() { as_account prof installed_account_probe sessions | sed -n 's/^sessions: //p'; }
# After an operation of the administration, run as root: a pupil still
# stores a session, a teacher sees it, the base keeps its sharing.
after_admin() {
  local what="$1" before
  before="$(sessions_now)"
  check "after $what, the pupil's account stores a session" as_account eleve installed_account_probe store-session Anne
  check "after $what, the teacher's account sees it" said "sessions: $((before + 1))" \
    as_account prof installed_account_probe sessions
  check "after $what, every file and folder of the base keeps the base's sharing" sharing_kept
}
absent() { [ ! -e "$root$1" ]; }
present() { [ -e "$root$1" ]; }
dpkg_clean() { [ -z "$(in_image dpkg -V vocaris)" ]; }
make_accounts() {
  in_image useradd -m -G vocaris -s /bin/sh eleve >>"$out/log.txt" 2>&1
  in_image useradd -m -G vocaris -s /bin/sh prof >>"$out/log.txt" 2>&1
  in_image useradd -m -s /bin/sh visiteur >>"$out/log.txt" 2>&1
}
: >"$out/log.txt"

# Kept bases of an earlier run of this machine would change the story.
rm -rf "$root/var/lib/vocaris" "$root/etc/xdg/Vocaris" "$root/var/log/vocaris"
in_image groupdel vocaris >/dev/null 2>&1
check "apt installs the package" in_image apt-get install -y /srv/vocaris-test/Vocaris.deb

if [ "$chapter" = accounts ]; then
# ---------------------------------------------------------------- installation
check "the package made the group of the suite's users" in_image getent group vocaris
check "the programs lie in /usr/lib/vocaris" present /usr/lib/vocaris/Vocaris
check "the shipped bases and help lie in /usr/share/vocaris" present /usr/share/vocaris/Base/NBase.abs
check "the help lies in /usr/share/vocaris" present /usr/share/vocaris/help/Vocaris/index.html
make_accounts
check "before the completion a pupil is told to have it run" said "sudo Netstall --complete" \
  as_account eleve installed_account_probe base en
check "a member of the group is not told to join it" said_without "adduser" \
  as_account eleve installed_account_probe base
check "an account outside the group is told to join it too" said "sudo adduser visiteur vocaris" \
  as_account visiteur installed_account_probe base
check "Netstall --complete succeeds" in_image Netstall --complete
check "dpkg -V is clean after the completion" dpkg_clean
check "the shipped bases are still the package's" present /usr/share/vocaris/ShemaBase/NSchemaBase.abs
check "the completion's log is in /var/log/vocaris" present /var/log/vocaris/VocarisInstall_Log.txt
check "no log among the package's files" absent /usr/lib/vocaris/VocarisInstall_Log.txt
check "the computer's settings are read by every account" mode_is "644 root" /etc/xdg/Vocaris/machine.reg.ini
check "the base folder belongs to the group" mode_is "2770 root" /var/lib/vocaris/VocarBase
check "the base holds the starter rhythm library" said "library: " in_image installed_account_probe library

# ---------------------------------------------------------------- accounts
check "a pupil's account reaches the shared base" said "base: /var/lib/vocaris/VocarBase" \
  as_account eleve installed_account_probe base
check "a teacher's account reaches the same base" said "base: /var/lib/vocaris/VocarBase" \
  as_account prof installed_account_probe base
check "the pupil's account makes a pupil" as_account eleve installed_account_probe make-pupil Anne
check "the teacher's account sees that pupil" said "pupils: Anne" as_account prof installed_account_probe pupils
check "the teacher's account stores a session" as_account prof installed_account_probe store-session Anne
check "the pupil's account sees the session" said "sessions: 1" as_account eleve installed_account_probe sessions
# The sound output chosen once, as the sound test's first-start offer does.
as_account eleve sh -c 'mkdir -p "$HOME/.config/Vocaris" &&
  printf "[Software\\\\Vocaris]\nMidiOutDevice=int:0\n" >"$HOME/.config/Vocaris/user.reg.ini"'
# It ends by itself once its window is up; the limit only stops a hang.
check "the installed training program starts for the pupil and ends cleanly" \
  as_account eleve env VOCARIS_QUIT_AFTER_MS=1500 timeout 600 /usr/bin/Vocaris
check "no per-account copy of the computer's settings" absent /home/eleve/.config/Vocaris/machine.reg.ini
check "nothing written in the current folder" absent /home/eleve/DBGVocaris.txt
check "an account outside the group is refused, told why" said "sudo adduser visiteur vocaris" \
  as_account visiteur installed_account_probe base en
check "the refused account is told in French too" said "n'a pas accès" \
  as_account visiteur installed_account_probe base

# ---------------------------------------------------------------- the administrator's secret
check "the administrator's password is set by root" in_image installed_account_probe admin-password orgue
check "the administrator's secret is root's alone" mode_is "600 root" /etc/xdg/Vocaris/admin.reg.ini
check "the secret is not among the settings every account reads" \
  bash -c "! grep -qi AdminPassW '$root/etc/xdg/Vocaris/machine.reg.ini'"
check "a pupil's account cannot read the secret" bash -c "! chroot '$root' runuser -u eleve -- cat /etc/xdg/Vocaris/admin.reg.ini"

# ---------------------------------------------------------------- removal and purge
check "apt removes the package" in_image apt-get remove -y vocaris
check "removing keeps the computer's settings" present /etc/xdg/Vocaris/machine.reg.ini
check "apt purges the package" in_image apt-get purge -y vocaris
for path in /etc/xdg/Vocaris /var/log/vocaris /usr/lib/vocaris /usr/share/vocaris /usr/bin/Vocaris; do
  check "purge leaves no $path" absent "$path"
done
check "purge keeps the base" present /var/lib/vocaris/VocarBase/Base/Base.abs
check "apt installs the package again" in_image apt-get install -y /srv/vocaris-test/Vocaris.deb
# Whatever umask the administrator's shell has.
check "the second completion succeeds and says last that it took up the older base, with its pupil" \
  completion_ends 0 "VocarBase = /var/lib/vocaris/VocarBase" "an older base found in that folder" "pupils: 1" \
  "sudo Netstall --complete --base" -- in_image sh -c 'umask 0; exec Netstall --complete'
check "the folder of the computer's settings is root's, read by all (0755)" mode_is "755 root" /etc/xdg/Vocaris
check "the second completion uses the kept base" said "pupils: Anne" as_account prof installed_account_probe pupils
check "the kept sessions are there" said "sessions: 1" as_account prof installed_account_probe sessions
check "no shipped copy lands in the live base" absent /var/lib/vocaris/VocarBase/Base/NBase.abs
check "dpkg -V is clean after the second completion" dpkg_clean
check "the old administrator password went with the purge" absent /etc/xdg/Vocaris/admin.reg.ini
else
# ---------------------------------------------------------------- a computer ready for use
make_accounts
check "Netstall --complete succeeds" in_image Netstall --complete
check "a pupil's account reaches the shared base" said "base: /var/lib/vocaris/VocarBase" \
  as_account eleve installed_account_probe base
fi

if [ "$chapter" = elevation ]; then
# ---------------------------------------------------------------- elevation with nothing to ask
# The system's own pkexec and polkit, as a menu starts a program: no
# authentication agent in the session and no terminal. The administration
# and the supervisor-password change say that nothing could ask, never that
# the rights were refused.
mkdir -p "$root/run/dbus"
bus_pid="$(in_image dbus-daemon --system --fork --print-pid)"
chroot "$root" /usr/lib/polkit-1/polkitd --no-debug >>"$out/log.txt" 2>&1 &
polkit_pid=$!
# Until polkit has its name on the bus: seconds on a loaded machine, ten
# minutes at most (the checks below then say what is missing).
for _ in $(seq 3000); do
  in_image dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q true && break
  kill -0 "$polkit_pid" 2>/dev/null || break
  sleep 0.2
done
menu_start() {  # menu_start ACCOUNT command...: no terminal, the system's pkexec first on the PATH
  local account="$1"
  shift
  as_account "$account" setsid -w env PATH=/usr/bin:/bin "$@" </dev/null
}
check "from a menu with no agent, the administration says in English that no agent could ask" \
  said "no authentication agent runs in this session" menu_start prof /usr/local/bin/admin_installed_probe elevate en
check "and in French" said "aucun agent d'authentification ne tourne" \
  menu_start prof /usr/local/bin/admin_installed_probe elevate
check "from a menu with no agent, the supervisor-password change says that no agent could ask" \
  said "aucun agent d'authentification ne tourne" \
  menu_start prof env VOCARIS_PROGRAM_DIR=/usr/lib/vocaris /usr/local/bin/installed_account_probe supervisor-change Orgue7
kill "$polkit_pid" "$bus_pid" 2>/dev/null
wait "$polkit_pid" 2>/dev/null

# ---------------------------------------------------------------- the supervisor password
check "at first the training program takes the installation's supervisor password" said "accepted" \
  as_account eleve installed_account_probe supervisor-check kestrivol
check "a teacher replaces it from the window that asks for it, the system's elevation writing it" \
  as_account prof env VOCARIS_PROGRAM_DIR=/usr/lib/vocaris installed_account_probe supervisor-change Clavecin12
check "another account's program then refuses the default" said "refused" \
  as_account eleve installed_account_probe supervisor-check kestrivol
check "and accepts the new one" said "accepted" as_account eleve installed_account_probe supervisor-check clavecin12
check "the computer's settings hold its hash, never the password" \
  bash -c "! grep -qi clavecin '$root/etc/xdg/Vocaris/machine.reg.ini'"
check "the helper refuses an account outside the group" ended_with 3 \
  as_account visiteur sh -c 'echo BlankEntry | pkexec /usr/lib/vocaris/VocarisSupervisorPassword'
check "the helper refuses what is not a stored password" ended_with 4 \
  as_account prof sh -c 'printf "x\\n[SOFTWARE]\\nVocarBase=/tmp\\n" | pkexec /usr/lib/vocaris/VocarisSupervisorPassword'
check "the teacher's password still holds" said "accepted" \
  as_account eleve installed_account_probe supervisor-check clavecin12
check "the completion sets it too" in_image sh -c 'echo Basson-3 | Netstall --complete --supervisor-password'
check "the password the completion set holds" said "accepted" \
  as_account prof installed_account_probe supervisor-check basson-3
fi

if [ "$chapter" = administration ]; then
check "the pupil's account makes a pupil" as_account eleve installed_account_probe make-pupil Anne
check "the teacher's account stores a session" as_account prof installed_account_probe store-session Anne

# ---------------------------------------------------------------- the administration as root
check "before the administration, the base has the base's sharing" sharing_kept
check "AdminVocaris opens and closes each of its windows as root" admin_as_root windows
after_admin "the administration's windows"
check "AdminVocaris backs the base up as root" admin_as_root backup
after_admin "a backup"
check "AdminVocaris restores that backup as root" admin_as_root restore
after_admin "a restore"
check "AdminVocaris cancels that restore as root" admin_as_root undo
after_admin "cancelling a restore"
# Another base to synchronise from: a copy of the shared one, with a pupil of its own.
base_now="$(current_base)"
in_image cp -a "$base_now" /srv/autre-base >>"$out/log.txt" 2>&1
check "AdminVocaris synchronises another base into the local one as root" \
  admin_as_root sync /srv/autre-base
after_admin "a synchronisation"
check "AdminVocaris forces the structure update as root" admin_as_root update
after_admin "the structure update"
mkdir -p "$root/srv/ecole"
check "AdminVocaris moves the base as root" admin_as_root move /srv/ecole
check "the accounts follow the moved base" said "base: /srv/ecole/VocarBase" \
  as_account eleve installed_account_probe base
after_admin "a move"


# ---------------------------------------------------------------- completions after the move
# What the administrator is told to run after a move, and what an upgrade or
# a repair of the group's rights runs: the moved base stays the base.
moved=/srv/ecole/VocarBase
after_completion() {
  local what="$1" before="$2"
  check "after $what, the settings still name the moved base" said "base: $moved" \
    in_image installed_account_probe base
  check "after $what, the pupil finds his profile" said "pupils: Anne" as_account eleve installed_account_probe pupils
  check "after $what, the teacher sees every earlier session" said "sessions: $before" \
    as_account prof installed_account_probe sessions
  check "after $what, the pupil stores a session in the moved base" \
    as_account eleve installed_account_probe store-session Anne
  check "after $what, the teacher sees it" said "sessions: $((before + 1))" \
    as_account prof installed_account_probe sessions
  check "after $what, every file and folder of the base keeps the base's sharing" sharing_kept
}
before="$(sessions_now)"
check "Netstall --complete after the move succeeds and keeps the moved base" said "VocarBase = $moved" \
  in_image Netstall --complete
after_completion "Netstall --complete" "$before"
before="$(sessions_now)"
check "Netstall --complete --supervisor-password after the move succeeds and keeps the moved base" \
  said "VocarBase = $moved" in_image sh -c 'echo Hautbois-4 | Netstall --complete --supervisor-password'
after_completion "Netstall --complete --supervisor-password" "$before"
check "the password that completion set holds" said "accepted" \
  as_account prof installed_account_probe supervisor-check hautbois-4
# The recorded base's folder gone (a share no longer there): a new base, and
# the completion says so, naming both folders.
rm -rf "$root$moved"
check "a completion whose recorded base is gone says so last, naming both folders, and ends with 2" \
  completion_ends 2 "$moved, is missing or incomplete: they now name /var/lib/vocaris/VocarBase." \
  "a new, empty base" "sudo Netstall --complete --base" -- in_image Netstall --complete
check "the settings then name the new base" said "base: /var/lib/vocaris/VocarBase" \
  in_image installed_account_probe base
check "a pupil makes a profile in the new base" as_account eleve installed_account_probe make-pupil Anne
check "and stores a session there" as_account eleve installed_account_probe store-session Anne

# ---------------------------------------------------------------- a purge after a move
# The school's base moved away by the administration, the suite purged and
# installed again: the completion cannot know where the base went, makes the
# starter base and says so last; the administrator designates the school's
# base, which every account finds again.
mkdir -p "$root/srv/ailleurs"
check "AdminVocaris moves the base away" admin_as_root move /srv/ailleurs
as_account eleve installed_account_probe make-pupil Chloé >>"$out/log.txt" 2>&1
in_image apt-get purge -y vocaris >>"$out/log.txt" 2>&1
in_image apt-get install -y /srv/vocaris-test/Vocaris.deb >>"$out/log.txt" 2>&1
check "after the purge the completion says last, in English, that it made a new empty base, and how to designate" \
  completion_ends 0 "VocarBase = /var/lib/vocaris/VocarBase" "a new, empty base" \
  "sudo Netstall --complete --base <folder of the base>" -- in_image Netstall --complete
check "the school's base designated, the completion says so last, in French, with its pupils" \
  completion_ends 0 "VocarBase = /srv/ailleurs/VocarBase" "la base désignée, /srv/ailleurs/VocarBase (élèves : 2" \
  -- in_image env LANG=fr_FR.UTF-8 Netstall --complete --base /srv/ailleurs
check "the pupil finds his profile in the designated base" said "Chloé" as_account eleve installed_account_probe pupils
check "the completion's French log holds no English line" \
  bash -c "! grep -E 'Completing|exit|entry|the base' '$root/var/log/vocaris/VocarisInstall_Log.txt'"
check "a folder without a base is not designated, and ends with 1" ended_with 1 \
  in_image Netstall --complete --base /srv
check "the designated base stays the computer's" said "base: /srv/ailleurs/VocarBase" \
  as_account eleve installed_account_probe base
fi

if [ "$chapter" = letters ]; then
# ---------------------------------------------------------------- names in other letters
# Only the fonts the package brings (its dependencies and recommendations):
# every other font package of the image goes.
wanted="$(in_image dpkg-query -W -f '${Depends}, ${Recommends}' vocaris | tr ',|' '\n\n' | sed 's/(.*//; s/^ *//; s/ *$//')"
echo "== the package's dependencies: $(tr '\n' ' ' <<<"$wanted")" >>"$out/log.txt"
for package in $(in_image dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}' |
  grep -E '^(fonts|ttf)-'); do
  grep -qx -- "$package" <<<"$wanted" || in_image dpkg --purge --force-depends "$package" >>"$out/log.txt" 2>&1
done
in_image fc-cache -f >>"$out/log.txt" 2>&1
check "the package recommends the Noto fonts" bash -c "grep -qx fonts-noto-core <<<'$wanted' && grep -qx fonts-noto-cjk <<<'$wanted'"
check "no font but the package's is left" said_without "DejaVu" in_image fc-list
devanagari="अनन्या"
arabic="ليلى"
japanese="さくら"
for name in "$devanagari" "$arabic" "$japanese"; do
  as_account prof installed_account_probe make-pupil "$name" >>"$out/log.txt" 2>&1
  as_account prof installed_account_probe store-session "$name" >>"$out/log.txt" 2>&1
done
# It ends by itself once the report is written; the limit only stops a hang.
check "the report program prints the pupils' report" \
  as_account prof env VOCARIS_REPORT_CHECK=/tmp/report-check timeout 600 /usr/lib/vocaris/ReportVocarExplorer
in_image pdftotext -enc UTF-8 /tmp/report-check/report.pdf /tmp/report-check/report.txt >>"$out/log.txt" 2>&1
cp "$root/tmp/report-check/report.pdf" "$out/report.pdf" 2>/dev/null
for name in "$devanagari" "$arabic" "$japanese"; do
  check "the report's text holds the name $name" grep -qF -- "$name" "$root/tmp/report-check/report.txt"
done
fi

echo "$checks checks on the installed computer ($chapter), $failed failed"
exit "$failed"
