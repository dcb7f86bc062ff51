#!/bin/sh
# Checks the Debian packages in DIR as an installation would have them: each .deb's file list
# with owners and modes, then all of them unpacked with dpkg -x into one scratch root, where
# cupstestppd checks the PPD against the filters that came with it and the installed command
# filter sends an installed self-test card.
#
#   tools/check-packages.sh DIR
set -e
dir="${1:?usage: check-packages.sh DIR}"
root="$(mktemp -d /tmp/zelto-root-XXXXXX)"
trap 'rm -rf "$root"' EXIT INT TERM
failed=0
fail() {
  echo "check-packages: $*" >&2
  failed=1
}

# 'expect' - the entries a package must hold: mode path, one a line; the documentation
# directory's copyright and changelog are added. Nothing else may be in the package.
expect() {
  package="$1"
  deb="$(ls "$dir/${package}_"*.deb 2>/dev/null | head -n 1)"
  if [ -z "$deb" ]; then
    fail "no package $package in $dir"
    return
  fi
  listing="$root.$package.list"
  # "-rwxr-xr-x root/root 12345 2026-12-18 20:30 ./usr/lib/cups/filter/rastertozelto"
  dpkg-deb --fsys-tarfile "$deb" | tar -tvf - |
    awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $2, $6 }' | sort >"$listing"
  {
    cat
    echo "-rw-r--r-- root/root usr/share/doc/$package/changelog.gz"
    echo "-rw-r--r-- root/root usr/share/doc/$package/copyright"
  } | sort >"$listing.expected"
  if ! cmp -s "$listing" "$listing.expected"; then
    fail "$package holds other files or modes than expected:"
    diff -u "$listing.expected" "$listing" >&2 || true
  fi
  # Directories: root-owned, 0755, so that cupsd accepts the filters' directory.
  if dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' |
    grep .; then
    fail "$package has directories that are not root-owned 0755"
  fi
  rm -f "$listing" "$listing.expected"
  dpkg -x "$deb" "$root"
}

expect printer-driver-zelto <<'LIST'
-rwxr-xr-x root/root usr/lib/cups/filter/rastertozelto
-rwxr-xr-x root/root usr/lib/cups/filter/zeltocommand
-rw-r--r-- root/root usr/share/ppd/zelto/zelto-card.ppd
-rw-r--r-- root/root usr/share/cups/ppd-updaters/printer-driver-zelto.ppd-updater
-rw-r--r-- root/root usr/share/lintian/overrides/printer-driver-zelto
-rw-r--r-- root/root usr/share/man/man8/rastertozelto.8.gz
-rw-r--r-- root/root usr/share/man/man8/zeltocommand.8.gz
LIST

cards=""
for model in s p; do
  for ribbon in 0 1 2 3 4 5 6 7 8 9; do
    cards="$cards-rw-r--r-- root/root usr/share/cups/data/cardprinter_zelto_${model}_${ribbon}.prn
"
  done
done
printf '%s' "$cards" | expect printer-driver-zelto-data

expect zeltoprn <<'LIST'
-rwxr-xr-x root/root usr/bin/zeltoprn
-rw-r--r-- root/root usr/share/man/man1/zeltoprn.1.gz
LIST

expect zeltoprint <<'LIST'
-rwxr-xr-x root/root usr/bin/zeltoprint
-rw-r--r-- root/root lib/systemd/system/zeltoprint.service
-rw-r--r-- root/root usr/share/lintian/overrides/zeltoprint
-rw-r--r-- root/root usr/share/man/man1/zeltoprint.1.gz
LIST

# The printer application is a service: installing enables and starts its unit, upgrading
# restarts it, removing stops it (dh_installsystemd's maintainer scripts).
deb="$(ls "$dir"/zeltoprint_*.deb 2>/dev/null | head -n 1)"
if [ -n "$deb" ]; then
  control="$root.zeltoprint.control"
  dpkg-deb -e "$deb" "$control"
  grep -q "deb-systemd-helper enable 'zeltoprint.service'" "$control/postinst" 2>/dev/null ||
    fail "zeltoprint's postinst does not enable its unit"
  grep -q "deb-systemd-invoke \$_dh_action 'zeltoprint.service'" "$control/postinst" 2>/dev/null ||
    fail "zeltoprint's postinst does not start its unit"
  grep -q "deb-systemd-invoke stop 'zeltoprint.service'" "$control/prerm" 2>/dev/null ||
    fail "zeltoprint's prerm does not stop its unit"
  rm -rf "$control"
fi

# The PPD with the filters it names, in the unpacked root.
ppd="$root/usr/share/ppd/zelto/zelto-card.ppd"
if [ -f "$ppd" ]; then
  if ! check="$(cupstestppd -R "$root" "$ppd" 2>&1)"; then
    fail "cupstestppd fails on the packaged PPD: $check"
  fi
fi

# The packaged command filter sends the packaged self-test card of the PPD's default ribbon.
filter="$root/usr/lib/cups/filter/zeltocommand"
card="$root/usr/share/cups/data/cardprinter_zelto_s_0.prn"
if [ -x "$filter" ] && [ -f "$card" ]; then
  printf '#CUPS-COMMAND\nPrintSelfTestPage\n' >"$root/command"
  if ! PPD="$ppd" CUPS_DATADIR="$root/usr/share/cups" "$filter" 1 user title 1 "" "$root/command" \
    >"$root/sent" 2>"$root/messages"; then
    fail "the packaged zeltocommand failed: $(cat "$root/messages")"
  elif ! cmp -s "$root/sent" "$card"; then
    fail "the packaged zeltocommand did not send the packaged self-test card: $(cat "$root/messages")"
  fi
fi

[ "$failed" -eq 0 ] || exit 1
echo "check-packages: paths, owners, modes, PPD and self-test card are as expected"
