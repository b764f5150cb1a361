#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR under several prefixes and
# checks that every file is where that prefix's system looks for it, that
# nothing else is installed, and that each file passes its own validator.
#
#   install_test.sh BUILD_DIR APP_ID VERSION
set -uo pipefail
build=$1 id=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/validators.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

sizes=(16 24 32 48 64 128 256)

# prefix | where its configuration files go | why
rows=(
  "/usr|/etc|the package's prefix: configuration under /etc"
  "/usr/local|/usr/local/etc|the default prefix keeps everything under itself"
  "/opt/korvane|/etc/opt/korvane|an add-on under /opt puts configuration under /etc/opt"
)

for row in "${rows[@]}"; do
  IFS='|' read -r prefix etc reason <<<"$row"
  echo "== prefix $prefix: $reason"
  root=$tmp/root${prefix//\//_}
  if ! DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2
    fail "$prefix: cmake --install failed"
    continue
  fi

  expected=(
    "$prefix/bin/korvane"
    "$prefix/bin/zelvoxa-device"
    "$prefix/bin/korvane-scan"
    "$prefix/libexec/korvane/korvane-scan-textfile"
    "$prefix/lib/systemd/system/korvane-scan.service"
    "$prefix/lib/systemd/system/korvane-scan.timer"
    "$prefix/share/man/man1/korvane-scan.1.gz"
    "$prefix/share/korvane/prometheus/korvane.rules.yml"
    "$prefix/lib/korvane/plugins/korvane-curl.so"
    "$prefix/share/korvane/translations/korvane_qt_vi.qm"
    "$prefix/share/applications/$id.desktop"
    "$prefix/share/metainfo/$id.metainfo.xml"
    "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
    "$prefix/share/man/man1/korvane.1.gz"
    "$prefix/share/man/man1/zelvoxa-device.1.gz"
    "$prefix/lib/firewalld/services/korvane.xml"
    "$etc/ufw/applications.d/korvane"
  )
  for size in "${sizes[@]}"; do
    expected+=("$prefix/share/icons/hicolor/${size}x$size/apps/$id.png")
  done
  for package in korvane korvane-device-simulator; do
    expected+=("$prefix/share/doc/$package/copyright" "$prefix/share/doc/$package/changelog.Debian.gz"
               "$prefix/share/lintian/overrides/$package")
  done

  # Exactly the expected files: a missing one and a stray one both count.
  printf '%s\n' "${expected[@]}" | sort >"$tmp/expected"
  (cd "$root" && find . -type f -o -type l) | sed 's|^\.||' | sort >"$tmp/installed"
  if ! diff -u "$tmp/expected" "$tmp/installed" >"$tmp/diff"; then
    cat "$tmp/diff" >&2
    fail "$prefix: the installed files differ from the expected ones (- missing, + stray)"
  fi
  # Folders made by the install are world-readable whatever the umask.
  if bad=$(find "$root" -type d ! -perm 0755) && [[ -n $bad ]]; then
    fail "$prefix: folders not 0755: $bad"
  fi

  x() { echo "$root$1"; }
  for program in bin/korvane bin/korvane-scan libexec/korvane/korvane-scan-textfile; do
    [[ -x $(x "$prefix/$program") ]] || fail "$prefix: $program is not executable"
  done
  # The units name the programs of this prefix; verified with those paths led into the DESTDIR.
  service=$(x "$prefix/lib/systemd/system/korvane-scan.service")
  grep -qx "Environment=KORVANE_SCAN=$prefix/bin/korvane-scan" "$service" || fail "$prefix: the service runs another korvane-scan"
  grep -qx "ExecStart=$prefix/libexec/korvane/korvane-scan-textfile /var/lib/prometheus/node-exporter/korvane-scan.prom" \
    "$service" || fail "$prefix: the service starts another textfile writer"
  mkdir -p "$tmp/units$$" && rm -f "$tmp/units$$"/*
  sed "s|=$prefix/|=$root$prefix/|g" "$service" >"$tmp/units$$/korvane-scan.service"
  cp "$(x "$prefix/lib/systemd/system/korvane-scan.timer")" "$tmp/units$$/"
  MANPATH=$(x "$prefix/share/man") check_systemd_units "$tmp/units$$/korvane-scan.service" "$tmp/units$$/korvane-scan.timer" \
    || fail "$prefix: systemd units"
  check_desktop_file "$(x "$prefix/share/applications/$id.desktop")" || fail "$prefix: desktop file"
  check_metainfo "$(x "$prefix/share/metainfo/$id.metainfo.xml")" || fail "$prefix: metainfo"
  for page in korvane korvane-scan zelvoxa-device; do
    check_manual "$(x "$prefix/share/man/man1/$page.1.gz")" || fail "$prefix: $page.1"
  done
  check_xml "$(x "$prefix/lib/firewalld/services/korvane.xml")" || fail "$prefix: firewalld service"
  check_prometheus_rules "$(x "$prefix/share/korvane/prometheus/korvane.rules.yml")" || fail "$prefix: alerting rules"
  check_xml "$(x "$prefix/share/icons/hicolor/scalable/apps/$id.svg")" || fail "$prefix: icon drawing"
  for size in "${sizes[@]}"; do
    check_png_size "$size" "$(x "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png")" || fail "$prefix: icon $size"
  done
done

# One application id everywhere: desktop file name, its icon, the metainfo's
# id and launchable, and the version it releases.
root=$tmp/root_usr
desktop=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
if [[ -f $desktop && -f $metainfo ]]; then
  grep -qx "Icon=$id" "$desktop" || fail "the desktop file's Icon is not $id"
  grep -qx "Exec=korvane" "$desktop" || fail "the desktop file does not start korvane"
  [[ $(xmllint --xpath 'string(/component/id)' "$metainfo") == "$id" ]] || fail "the metainfo id is not $id"
  [[ $(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' "$metainfo") == "$id.desktop" ]] \
    || fail "the metainfo does not launch $id.desktop"
  [[ $(xmllint --xpath 'string(/component/releases/release[1]/@version)' "$metainfo") == "$version" ]] \
    || fail "the metainfo's release is not $version"
  [[ $(xmllint --xpath 'string(/component/metadata_license)' "$metainfo") == "CC0-1.0" ]] \
    || fail "the metadata licence is not CC0-1.0"
  [[ $(zcat "$root/usr/share/man/man1/korvane.1.gz") == *"korvane $version"* ]] || fail "the manual page is not of $version"
fi

((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "every installed file is in place and valid"
