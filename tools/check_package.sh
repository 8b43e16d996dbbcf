#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a
# distribution would take it:
#   - its files are exactly those `cmake --install --prefix /usr` installs;
#   - lintian finds no error (its other tags are shown);
#   - the AppStream metainfo passes `appstreamcli validate --no-net`, the
#     desktop entry `desktop-file-validate`;
#   - the man page renders with `man -l` without a warning;
#   - unpacked into a scratch root with `dpkg -x`, the program from there
#     prints its version, shows its window under Xvfb with the installed skin
#     (at 1x and at QT_SCALE_FACTOR=2, where the 2x pictures show) and plays
#     a file given on its command line, as MPRIS (playerctl) reports.
#
#   tools/check_package.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "${1:-build}")
step() { printf '\033[1m==> %s\033[0m\n' "$*"; }
fail() {
  printf '\033[1;31mcheck_package: %s\033[0m\n' "$*" >&2
  exit 1
}

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

step "Package: cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  fail "cpack failed"
}
deb=$(find "$work/cpack" -maxdepth 1 -name 'vevuzuz_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
dpkg-deb -f "$deb" Package Version Depends | sed 's/^/    /'
printf '    size: %s bytes\n' "$(stat -c %s "$deb")"

step "Package: its files against the install manifest"
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
sed "s|^$work/stage||" "$build/install_manifest.txt" | sort >"$work/manifest"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort >"$work/contents"
if ! diff -u "$work/manifest" "$work/contents"; then
  fail "the package's files differ from the install manifest (- manifest, + package)"
fi
printf '    %s files, as installed\n' "$(wc -l <"$work/manifest")"
# Only regular files and folders, readable by all, nothing writable by others.
if dpkg-deb -c "$deb" | awk '$1 !~ /^[-d]r.xr.xr.x$/ && $1 !~ /^-rw-r--r--$/ {bad=1; print} END {exit !bad}'; then
  fail "files with unusual permissions (above)"
fi

step "Package: lintian"
status=0
lintian --fail-on error --display-info --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' || status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || fail "lintian found errors"

dpkg -x "$deb" "$work/root"
share=$work/root/usr/share

step "Package: AppStream metainfo and desktop entry"
appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml || fail "appstreamcli validate failed"
desktop-file-validate "$share/applications/vevuzuz.desktop" || fail "desktop-file-validate failed"

step "Package: man page"
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$share/man/man1/vevuzuz.1.gz" >"$work/man.txt" \
  2>"$work/man.err" || fail "man -l failed: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man -l warns: $(cat "$work/man.err")"
grep -q 'VEVUZUZ_AUDIO' "$work/man.txt" || fail "the man page lost its ENVIRONMENT section"

step "Package: the program from the scratch root"
program=$work/root/usr/bin/vevuzuz
version=$("$program" --version)
[ "$version" = "Vinelo's VEvuzuz 5.0" ] || fail "--version printed: $version"

# A display of its own, numbered by the server, which never resets itself
# (a program connecting while it resets can be refused).
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
read -r number <"$work/display"
export DISPLAY=:$number QT_QPA_PLATFORM=xcb VEVUZUZ_AUDIO=sdl SDL_AUDIODRIVER=dummy
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME"

# run_at SCALE PICTURE: starts the installed program with a song at that
# scale on a session bus of its own, waits until it plays, and checks that
# the play button shows PICTURE from the installed skin.
run_at() {
  local scale=$1 picture=$2
  QT_SCALE_FACTOR=$scale dbus-run-session -- bash -s "$program" "$root/tests/fixtures/audio/cbr192.mp3" \
    "$share/vevuzuz/Pix/$picture" "$scale" "$work" <<'EOF'
set -euo pipefail
program=$1 song=$2 picture=$3 scale=$4 work=$5
"$program" "$song" &
player=$!
trap 'kill $player 2>/dev/null || true' EXIT
found() { xdotool search --onlyvisible --name "^Vinelo's VEvuzuz$"; }
deadline=$((SECONDS + 20))
until found >/dev/null 2>&1; do ((SECONDS < deadline)) || { echo "no window"; exit 1; }; sleep 0.1; done
until [ "$(playerctl -p vevuzuz status 2>/dev/null)" = Playing ]; do
  ((SECONDS < deadline)) || { echo "not playing: $(playerctl -p vevuzuz status 2>&1)"; exit 1; }
  sleep 0.1
done
playerctl -p vevuzuz stop
# The play button (208, 48 in the window) as the screen shows it, against
# the installed picture: the same to within JPEG decoders' rounding.
eval "$(xdotool getwindowgeometry --shell "$(found | head -n 1)")"
size=$(identify -format '%wx%h' "$picture")
x=$(awk -v x="$X" -v s="$scale" 'BEGIN {printf "%d", x + 208 * s}')
y=$(awk -v y="$Y" -v s="$scale" 'BEGIN {printf "%d", y + 48 * s}')
pixels=$(identify -format '%[fx:w*h]' "$picture")
# Until the stop has repainted the button (released), for a few seconds.
deadline=$((SECONDS + 5))
while :; do
  import -window root -crop "$size+$x+$y" +repage "$work/shown.png"
  differ=$(compare -metric AE -fuzz 8% "$work/shown.png" "$picture" null: 2>&1 || true)
  [ "${differ%%.*}" -le $((pixels / 50)) ] && break
  ((SECONDS < deadline)) || { echo "the play button does not show $picture ($differ of $pixels pixels differ)"; exit 1; }
  sleep 0.1
done
echo "    ${scale}x: window ${WIDTH}x${HEIGHT}, playing, play button $size: $differ of $pixels pixels differ"
EOF
}
run_at 1 play_off.jpg || fail "the installed program at 1x"
run_at 2 play_off@2x.jpg || fail "the installed program at QT_SCALE_FACTOR=2"
[ ! -e "$work/root/usr/bin/DefaultList" ] || fail "the installed program wrote beside itself"

step "Package: all checks passed ($(basename "$deb"))"
