# Each installed kind of file checked by its own validator. Sourced by the
# install and package tests; every check prints what its validator said and
# returns non-zero on a finding.

# desktop-file-validate: no error or warning. Debian 12's validator (0.26)
# predates SingleMainWindow and calls it an error; that one line is allowed.
check_desktop_file() {
  local output
  output=$(desktop-file-validate "$1" 2>&1) || true
  [[ -n $output ]] && printf 'desktop-file-validate %s:\n%s\n' "$1" "$output"
  if grep -E '(error|warning):' <<<"$output" | grep -vq 'file contains key "SingleMainWindow"'; then
    echo "FAIL: $1: desktop-file-validate reports an error or warning" >&2
    return 1
  fi
}

# appstreamcli validate --no-net: no error or warning (pedantic notes are shown).
check_metainfo() {
  local output status=0
  output=$(appstreamcli validate --no-net --pedantic "$1" 2>&1) || status=$?
  printf 'appstreamcli validate --no-net --pedantic %s:\n%s\n' "$1" "$output"
  if ((status != 0)) || grep -Eq '^(E|W):' <<<"$output"; then
    echo "FAIL: $1: appstreamcli reports an error or warning" >&2
    return 1
  fi
}

# man --warnings: nothing on standard error. A file, or a page by its name
# as man finds it on the system.
check_manual() {
  local warnings status=0 local_file=()
  [[ -f $1 ]] && local_file=(-l)
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 "${local_file[@]}" "$1" 2>&1 >/dev/null) || status=$?
  if ((status != 0)) || [[ -n $warnings ]]; then
    printf 'FAIL: %s: man --warnings:\n%s\n' "$1" "$warnings" >&2
    return 1
  fi
}

check_xml() {
  xmllint --noout "$1" || { echo "FAIL: $1: xmllint" >&2; return 1; }
}

# A render's pixels match the size its folder names.
check_png_size() {
  local size=$1 file=$2
  if [[ $(file -b "$file") != "PNG image data, $size x $size,"* ]]; then
    echo "FAIL: $file: not a ${size}x$size PNG: $(file -b "$file")" >&2
    return 1
  fi
}

# systemd-analyze verify: nothing said about the units (an unknown key, a
# missing program or manual page is only printed, so any output fails).
check_systemd_units() {
  local output status=0
  output=$(systemd-analyze verify "$@" 2>&1) || status=$?
  if ((status != 0)) || [[ -n $output ]]; then
    printf 'FAIL: systemd-analyze verify %s:\n%s\n' "$*" "$output" >&2
    return 1
  fi
}

# promtool check rules: the alerting rules load in Prometheus.
check_prometheus_rules() {
  local output
  if ! output=$(promtool check rules "$1" 2>&1); then
    printf 'FAIL: promtool check rules %s:\n%s\n' "$1" "$output" >&2
    return 1
  fi
}
