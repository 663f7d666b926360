#!/usr/bin/env bash
# The Debian package as a user gets it (run inside xvfb-run, as root or with
# sudo): lintian finds nothing a maintainer would have to answer for, apt
# installs it, the program starts from the installed desktop entry's Exec line
# on the lock screen, a password is made and an item added; removing and
# purging the package leave the user's data folder as it was. The window's
# menu opens the "关于" dialog with the package's version.
#
#   package_test.sh BUILD_DIR
set -uo pipefail

build=$(cd "$1" && pwd)
x11_window=$build/tests/shell/stowage-x11-window
driver=$build/src/tools/driver/stowage-driver
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/cubbyhold_${version}_amd64.deb
id=app.cubbyhold.Cubbyhold
source "$(dirname "$0")/../shell/window_lib.sh"

as_root=(); [ "$(id -u)" -eq 0 ] || as_root=(sudo)
apt() { DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -y -qq -o DPkg::Lock::Timeout=600 "$@"; }
installed() { dpkg-query -W -f='${db:Status-Status}' cubbyhold 2>/dev/null | grep -qx installed; }

work=$(mktemp -d)
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; installed && apt purge cubbyhold >/dev/null; rm -rf "$work"' EXIT
[ -f "$deb" ] || { echo "FAIL: no $deb (make deb)" >&2; exit 1; }

# --- What is in the package.
# Every tag is shown, down to the pedantic ones; errors and warnings fail.
lintian --fail-on error,warning --display-info --pedantic "$deb" >"$work/lintian.txt" 2>&1
status=$?
grep -v "running with root privileges" "$work/lintian.txt"
[ "$status" -eq 0 ] || fail "lintian reported errors or warnings (status $status)"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/bin/stowage /usr/share/man/man1/stowage.1.gz /usr/share/doc/cubbyhold/copyright \
    /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml; do
    grep -qx "$path" <<<"$contents" || fail "$path is not in the package"
done
for size in 16 22 24 32 48 64 128 256 512; do
    grep -qx "/usr/share/icons/hicolor/${size}x$size/apps/$id.png" <<<"$contents" || fail "no ${size}x$size icon"
done
seams=$(grep -E 'stowage-(driver|devserver)|x11-window' <<<"$contents")
[ -z "$seams" ] || fail "test tools in the package: $seams"

# Only one package test installs at a time on a machine.
exec 9>/tmp/cubbyhold-package-test.lock
flock -w 900 9 || { fail "another package test held the machine for 15 minutes"; finish; }

# --- Installed, and started as the desktop starts it.
apt install --no-install-recommends "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "apt-get install failed"; finish; }
entry=/usr/share/applications/$id.desktop
metainfo=/usr/share/metainfo/$id.metainfo.xml
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
[ "$newest" = "$(dpkg-query -W -f='${Version}' cubbyhold)" ] ||
    fail "the metainfo's newest release is $newest, the package's version $(dpkg-query -W -f='${Version}' cubbyhold)"

# Field codes (%U and the like) stand for files and URLs, none given here.
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -1 | sed 's/ %[fFuUdDnNickvm]//g')
read -ra command <<<"$exec_line"
[ "$(command -v "${command[0]}")" = /usr/bin/stowage ] || fail "Exec=$exec_line does not start /usr/bin/stowage"

home=$work/home
data=$(data_dir_of "$home")
log=$work/window.log
mkdir -p "$home"
HOME=$home "${command[@]}" >"$log" 2>&1 &
pid=$!

keys() { "$x11_window" keys Cubbyhold "$@" || fail "could not type: $*"; }
# By its id: import waits for a click when no window has the name it is given,
# and it matches names as Latin-1.
colours_of_window() {  # TITLE PNG
    local id
    id=$(xwininfo -root -tree | grep -F "\"$1\": (" | awk '{print $1}' | head -1)
    [ -n "$id" ] && timeout 10 import -window "$id" "$2" 2>/dev/null && convert "$2" -format '%k' info:
}
descendants() {  # PID
    local child
    for child in $(ps -o pid= --ppid "$1"); do echo "$child"; descendants "$child"; done
}
# The page's process runs the program's own module from where the package put it.
receiver_loaded() {
    local process
    for process in $(descendants "$pid"); do
        grep -qF /usr/lib/cubbyhold/web-process/ "/proc/$process/maps" 2>/dev/null && return 0
    done
    return 1
}
# The lock screen asks for a new password of eight or more characters twice.
password=(c u b b y 1 2 3)
if wait_for_first_answer "$log" && { receiver_loaded || fail "no process of the window loaded its web-process module"; } &&
    keys "${password[@]}" Tab "${password[@]}" Return &&
    wait_for_log "$log" "answered setup_master_password: ok" && wait_for_log "$log" "answered get_dashboard: ok" &&
    # The sidebar's "物品", then past "设置", "锁定", "生成报告" and "导出 CSV" to "添加物品"; Enter saves.
    keys Tab Tab Return && wait_for_log "$log" "answered get_items: ok" &&
    keys Tab Tab Tab Tab Tab Return l a m p Return && wait_for_log "$log" "answered get_items: ok" 2 &&
    # The window's menu (F10) and its one entry, "关于": this package's version and this home's data folder.
    keys F10 Return && wait_for_log "$log" "about: version $version, licence GPL-3.0-or-later, data folder $data"; then
    about="关于 Cubbyhold"
    measure_until 2 10 colours_of_window "$about" "$work/about.png" >/dev/null ||
        fail "no painted window titled $about (screenshot in $work/about.png)"
    "$x11_window" close "$about" || fail "could not close the window titled $about"
    "$x11_window" quit Cubbyhold || fail "could not type Ctrl+Q"
    wait_for_exit; status=$?
    [ "$status" -eq 0 ] || fail "Ctrl+Q ended the installed program with status $status"
fi
pid=""
stored=$(printf '%s\n' '{"cmd":"unlock","args":{"password":"cubby123"}}' '{"cmd":"get_items"}' | "$driver" --data-dir "$data")
grep -q '"name":"lamp"' <<<"$stored" || fail "the item typed into the installed program was not stored: $stored"

# --- Removed, then installed again and purged: the data stays the user's.
cp -a "$data" "$work/data.before"
unchanged() {  # WHEN
    diff -r "$work/data.before" "$data" >/dev/null || fail "the data folder changed when the package was $1"
}
apt remove cubbyhold >>"$work/install.log" 2>&1 || fail "apt-get remove failed"
[ ! -e /usr/bin/stowage ] || fail "apt-get remove left /usr/bin/stowage"
unchanged removed
apt install --no-install-recommends "$deb" >>"$work/install.log" 2>&1 || fail "the second apt-get install failed"
apt purge cubbyhold >>"$work/install.log" 2>&1 || fail "apt-get purge failed"
left=$(dpkg-query -W -f='${db:Status-Status}' cubbyhold 2>/dev/null)
[ -z "$left" ] || [ "$left" = not-installed ] || fail "after the purge dpkg still has the package as $left"
unchanged purged
finish
