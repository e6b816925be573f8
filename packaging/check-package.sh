#!/usr/bin/env bash
# Checks the Debian package as a user's machine would meet it (not run by CI:
# it makes a release build and needs lintian, desktop-file-utils and
# appstream, which it installs when missing):
#   - the desktop entry and the AppStream metainfo validate;
#   - lintian reports no error;
#   - apt resolves the package's dependencies on this Debian release;
#   - installed into an empty dpkg root, tastractl runs from there and lists
#     the simulated boards; removed again, it leaves no file behind.
# Usage: packaging/check-package.sh [BUILD_DIR]   (default build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}

need=()
for tool in lintian:lintian desktop-file-validate:desktop-file-utils appstreamcli:appstream; do
  command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
if [[ ${#need[@]} -gt 0 ]]; then
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

deb=$(bash packaging/build-deb.sh "$build" | tail -n 1)
echo "== package: $deb"

echo "== desktop-file-validate"
desktop-file-validate "$build/packaging/io.github.tastra.Tastra.desktop"
echo "ok"
echo "== appstreamcli validate"
appstreamcli validate --no-net "$build/packaging/io.github.tastra.Tastra.metainfo.xml"

echo "== lintian"
lintian_out=$(lintian --fail-on error "$deb" 2>&1) || { echo "$lintian_out"; exit 1; }
echo "${lintian_out:-no tags}"

echo "== apt resolves the dependencies"
apt-get install -s -q "./$deb" | grep -E '^(Inst|Conf) ' | sed -n '1,40p'

echo "== install into an empty dpkg root"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# Dependencies are not installed into the empty root: the binaries run
# against this machine's libraries.
dpkg --root="$root" --force-depends --force-script-chrootless --force-not-root -i "$deb" >/dev/null 2>&1
for f in usr/bin/tastra usr/bin/tastractl usr/libexec/tastra/tastra-http usr/lib/udev/rules.d/60-tastra.rules \
         usr/share/applications/io.github.tastra.Tastra.desktop usr/share/man/man1/tastractl.1.gz; do
  [[ -e "$root/$f" ]] || { echo "missing $f" >&2; exit 1; }
done
ls "$root"/usr/lib/*/tastra/liborbelui.so >/dev/null
readelf -d "$root/usr/bin/tastra" | grep -q 'RUNPATH.*\$ORIGIN/\.\./lib/.*tastra' || { echo "tastra has no RUNPATH to its private library" >&2; exit 1; }
! ls "$root"/usr/bin/tastra-xml 2>/dev/null
HOME=$root/home XDG_DATA_HOME=$root/home/data XDG_CONFIG_HOME=$root/home/config \
  "$root/usr/bin/tastractl" --simulate all devices

echo "== remove"
dpkg --root="$root" --force-script-chrootless --force-not-root -r tastra >/dev/null
left=$(find "$root/usr" -type f 2>/dev/null | head || true)
[[ -z "$left" ]] || { echo "left behind: $left" >&2; exit 1; }
echo "removed cleanly"
