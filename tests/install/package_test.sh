#!/usr/bin/env bash
# Builds the Debian packages from the build folder, checks them with lintian,
# installs them on this machine with dpkg, runs the installed korvane in a
# network namespace of its own, reads the desktop entry and the firewall
# rules back with the desktop's and the firewalls' own tools, then removes
# and purges them and checks that nothing of them is left.
#
#   package_test.sh BUILD_DIR APP_ID VERSION
# Exit 77 (skipped) outside CI without root; under CI=true it must run.
set -uo pipefail
build=$1 id=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/validators.sh"
packages=(korvane korvane-device-simulator)

skip() {
  if [[ ${CI:-} == true ]]; then echo "FAIL: CI=true needs this test to run: $*" >&2; exit 1; fi
  echo "SKIP: $*"; exit 77
}
[[ $(id -u) -eq 0 ]] || skip "installing a package with dpkg needs root"
for tool in cpack lintian dpkg-deb unshare promtool; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done

# One package test at a time on this machine: dpkg has one database.
exec 9>/run/lock/korvane-package-test.lock
flock 9

for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || echo not-installed)
  if [[ $status != not-installed ]]; then
    skip "$package is already on this machine; the test would remove it"
  fi
done

tmp=$(mktemp -d)
timer_link=/etc/systemd/system/timers.target.wants/korvane-scan.timer
cleanup() {
  dpkg -P "${packages[@]}" >/dev/null 2>&1 || true
  # What a package without maintainer scripts would leave of the enabled timer.
  rm -f "$timer_link" /var/lib/systemd/deb-systemd-helper-enabled/korvane-scan.timer.dsh-also \
    /var/lib/systemd/deb-systemd-helper-enabled/timers.target.wants/korvane-scan.timer
  rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

echo "== cpack -G DEB"
if ! (cd "$build" && cpack -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1
fi
declare -A deb
for package in "${packages[@]}"; do
  deb[$package]=$(ls "$tmp/out/${package}_${version}-"*"_$(dpkg --print-architecture).deb" 2>/dev/null)
  [[ -f ${deb[$package]} ]] || { echo "FAIL: no .deb of $package in $tmp/out" >&2; exit 1; }
done

for package in "${packages[@]}"; do
  file=${deb[$package]}
  echo "== $package: dpkg-deb -c"
  listing=$(dpkg-deb -c "$file")
  echo "$listing"
  echo "== $package: control"
  dpkg-deb -f "$file" Package Version Section Depends
  [[ $(dpkg-deb -f "$file" Section) == net ]] || fail "$package: section is not net"
  [[ $(dpkg-deb -f "$file" Depends) == *libqt6core6* ]] || fail "$package: Depends does not come from dpkg-shlibdeps"
  # korvane-scan reads the device history through the SQLite library.
  [[ $package != korvane || $(dpkg-deb -f "$file" Depends) == *libsqlite3-0* ]] || fail "$package: Depends lacks libsqlite3-0"
  [[ $package != korvane || $(dpkg-deb -f "$file" Recommends) == *qt6-wayland* ]] \
    || fail "$package: does not recommend qt6-wayland, so a Wayland session has no display plugin for it"
  grep -q "usr/share/doc/$package/changelog.Debian.gz$" <<<"$listing" || fail "$package: no compressed changelog.Debian"
  [[ $package != korvane || $listing == *" ./usr/share/korvane/prometheus/korvane.rules.yml"* ]] \
    || fail "$package: no alerting rules for Prometheus"
  copyright=$(dpkg-deb --fsys-tarfile "$file" | tar -xO "./usr/share/doc/$package/copyright")
  [[ ${copyright%%$'\n'*} == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] \
    || fail "$package: copyright is not in the machine-readable format"

  echo "== $package: lintian (info tags shown)"
  lintian --display-info "$file" 2>/dev/null | grep -v '^N:' | tee "$tmp/lintian"
  if grep -Eq '^(E|W): ' "$tmp/lintian"; then fail "$package: lintian reports an error or warning"; fi
done

# Binaries are stripped (no symbol table) in the package.
mkdir -p "$tmp/x" && dpkg-deb -x "${deb[korvane]}" "$tmp/x" && dpkg-deb -x "${deb[korvane-device-simulator]}" "$tmp/x"
for binary in korvane korvane-scan zelvoxa-device; do
  [[ $(file -b "$tmp/x/usr/bin/$binary") == *", stripped"* ]] || fail "$binary in the package is not stripped"
done

echo "== dpkg -i"
if ! dpkg -i "${deb[@]}" >"$tmp/dpkg.log" 2>&1; then
  cat "$tmp/dpkg.log" >&2; echo "FAIL: dpkg -i" >&2; exit 1
fi

# A host where systemd runs, for the maintainer scripts: /run/systemd/system
# in a /run of its own, and systemctl and deb-systemd-invoke that only say
# how they were called. The real /run and the real systemd stay untouched.
mkdir -p "$tmp/fakes"
for tool in systemctl deb-systemd-invoke; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$tmp/systemd-calls" >"$tmp/fakes/$tool"
  chmod +x "$tmp/fakes/$tool"
done
with_systemd() {
  unshare --mount --propagation private sh -c \
    'mount -t tmpfs korvane-run /run && mkdir -p /run/systemd/system && PATH=$0:$PATH exec "$@"' "$tmp/fakes" "$@"
}

# What systemd is asked, one call a line, since the last look.
systemd_calls() { cat "$tmp/systemd-calls" 2>/dev/null; rm -f "$tmp/systemd-calls"; }

echo "== dpkg -i again, an upgrade where systemd runs"
with_systemd dpkg -i "${deb[korvane]}" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg -i again"; }
calls=$(systemd_calls)
echo "systemd was asked:"; echo "$calls"
[[ $calls == "systemctl --system daemon-reload
deb-systemd-invoke restart korvane-scan.timer" ]] \
  || fail "an upgrade did not reload systemd and restart the timer (where it is enabled), and that alone"

# The installed program, as over SSH: no display, in an empty network namespace.
run_installed() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM unshare --net /usr/bin/korvane "$@"; }
output=$(run_installed --version 2>&1) && [[ $output == "korvane $version" ]] \
  || fail "/usr/bin/korvane --version said: $output"
output=$(run_installed --help 2>&1) && [[ $output == *"Usage: korvane"* ]] \
  || fail "/usr/bin/korvane --help said: $output"
[[ $(unshare --net /usr/bin/zelvoxa-device --help 2>&1) == *"usage: zelvoxa-device"* ]] || fail "zelvoxa-device --help"
output=$(unshare --net /usr/bin/korvane-scan --version 2>&1) && [[ $output == "korvane-scan $version" ]] \
  || fail "/usr/bin/korvane-scan --version said: $output"
# An empty namespace has no interface to ping on: status 3, said on standard error.
output=$(unshare --net /usr/bin/korvane-scan --timeout 0.1 2>&1); status=$?
((status == 3)) && [[ $output == *"no interface to ping on"* ]] \
  || fail "/usr/bin/korvane-scan in an empty network ended $status: $output"

# Installed files, each by its validator, where the system looks for them.
check_desktop_file "/usr/share/applications/$id.desktop" || fail "installed desktop file"
check_metainfo "/usr/share/metainfo/$id.metainfo.xml" || fail "installed metainfo"
check_manual korvane || fail "man korvane"
check_manual zelvoxa-device || fail "man zelvoxa-device"
check_manual korvane-scan || fail "man korvane-scan"
check_prometheus_rules /usr/share/korvane/prometheus/korvane.rules.yml || fail "installed alerting rules"
# Where systemd looks, naming the installed programs; nothing is enabled or started.
check_systemd_units /usr/lib/systemd/system/korvane-scan.service /usr/lib/systemd/system/korvane-scan.timer \
  || fail "installed systemd units"
[[ ! -L $timer_link ]] || fail "the package enabled the timer"
# The administrator enables the timer (offline: this host runs no systemd);
# the purge below must take the link away.
systemctl --root=/ enable korvane-scan.timer >"$tmp/enable.log" 2>&1 || { cat "$tmp/enable.log" >&2; fail "enabling the timer"; }
[[ -L $timer_link ]] || fail "systemctl enable made no $timer_link"

# The desktop entry as GLib's application lookup (what menus and gio use) sees it.
# Debian's own python3, which has python3-gi.
if /usr/bin/python3 -c 'import gi' 2>/dev/null; then
  echo "== GLib's desktop entry lookup"
  /usr/bin/python3 - "$id" <<'PY' || fail "GLib does not see the desktop entry"
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
app_id = sys.argv[1] + ".desktop"
info = Gio.DesktopAppInfo.new(app_id)
assert info is not None, "no desktop entry " + app_id
assert info.get_filename() == "/usr/share/applications/" + app_id, info.get_filename()
assert info.get_executable() == "korvane", info.get_executable()
assert info.should_show(), "hidden from menus"
assert app_id in [a.get_id() for a in Gio.AppInfo.get_all()], "not among the installed applications"
print(app_id, "->", info.get_filename(), "categories", info.get_categories())
PY
else
  echo "note: python3-gi is not installed; GLib's lookup is not checked"
fi
if command -v gio >/dev/null; then
  [[ $(gio info "/usr/share/applications/$id.desktop") == *"standard::content-type: application/x-desktop"* ]] \
    || fail "gio does not see the desktop file as a desktop entry"
fi

# The firewall rules, read back by the firewalls' own offline tools; neither
# firewall may be running or enabled on this machine for that.
if command -v firewall-offline-cmd >/dev/null; then
  echo "== firewall-offline-cmd --info-service=korvane"
  firewall-offline-cmd --info-service=korvane 2>&1 | tee "$tmp/firewalld"
  grep -Eq '^ +ports: 2689/udp$' "$tmp/firewalld" || fail "firewalld does not read UDP port 2689 from the service"
  ! firewall-cmd --state >/dev/null 2>&1 || fail "firewalld is running on this machine"
  [[ $(systemctl is-enabled firewalld.service 2>/dev/null) != enabled ]] || fail "firewalld is enabled on this machine"
elif [[ ${CI:-} == true ]]; then fail "firewall-offline-cmd is missing (scripts/setup installs firewalld masked)"
fi
if command -v ufw >/dev/null; then
  echo "== ufw app info korvane"
  ufw app info korvane 2>&1 | tee "$tmp/ufw"
  grep -Eq '^ +2689/udp$' "$tmp/ufw" || fail "ufw does not read UDP port 2689 from the profile"
  grep -qx 'ENABLED=no' /etc/ufw/ufw.conf || fail "ufw is enabled on this machine"
  [[ $(systemctl is-enabled ufw.service 2>/dev/null) != enabled ]] || fail "ufw's service is enabled on this machine"
elif [[ ${CI:-} == true ]]; then fail "ufw is missing (scripts/setup installs it masked)"
fi

# Removal keeps only conffiles; purging leaves nothing.
paths() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$'; }
conffiles=$(dpkg-deb --ctrl-tarfile "${deb[korvane]}" | tar -xO ./conffiles)
echo "== dpkg -r, where systemd runs"
with_systemd dpkg -r "${packages[@]}" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg -r"; }
calls=$(systemd_calls)
echo "systemd was asked:"; echo "$calls"
[[ $calls == "deb-systemd-invoke stop korvane-scan.timer korvane-scan.service
systemctl --system daemon-reload" ]] \
  || fail "removal did not stop the timer and its scan, then reload systemd, and that alone"
[[ -L $timer_link ]] || fail "removal dropped the timer's enablement, which only a purge removes"
for package in "${packages[@]}"; do
  while read -r path; do
    [[ -f $path ]] || continue
    grep -qxF "$path" <<<"$conffiles" || fail "$path of $package is left after dpkg -r and is no conffile"
  done < <(paths "${deb[$package]}")
done
while read -r path; do
  [[ -f $path ]] || fail "conffile $path is gone after dpkg -r; dpkg -r keeps conffiles"
done <<<"$conffiles"

echo "== dpkg -P"
dpkg -P "${packages[@]}" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg -P"; }
for package in "${packages[@]}"; do
  [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || echo not-installed) == not-installed ]] \
    || fail "$package is still known to dpkg after dpkg -P"
  while read -r path; do
    # Folders shared with the system (/usr/bin, /etc/ufw ...) stay; ours go.
    if [[ -f $path || -L $path ]]; then fail "$path of $package is left after dpkg -P"; fi
  done < <(paths "${deb[$package]}")
  [[ ! -e /usr/share/doc/$package ]] || fail "/usr/share/doc/$package is left after dpkg -P"
done
# Nothing of the enabled timer: neither its link nor deb-systemd-helper's record.
left=$(find /etc/systemd /var/lib/systemd/deb-systemd-helper-enabled /var/lib/systemd/deb-systemd-helper-masked \
  -name 'korvane*' 2>/dev/null || true)
[[ -z $left ]] || fail "left of the enabled timer after dpkg -P: $left"

((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "the packages build, pass lintian, install, run, and go without a trace"
