#!/usr/bin/env bash
# A scripted user session of the player, for comparing two builds by what the
# user sees and hears.
#
#   tools/scripted_run.sh PROGRAM OUTDIR
#
# PROGRAM is a vevuzuz binary with its Pix/ folder beside it; it is copied with
# Pix/ into a scratch folder whose DefaultList/Dlist.ply holds three short
# fixtures (tests/fixtures/audio). Everything runs on servers of the script's
# own: an Xvfb (1024x768x24, display picked by Xvfb) with openbox, a PulseAudio
# server with a null sink "vv" whose monitor is recorded, a session bus. The
# player is driven with real input (xdotool without --window) at fixed points
# of its window, and after each step the screen is grabbed once it has
# settled (unchanged over a few consecutive grabs).
#
# OUTDIR gets: NN-step.png (and NN-step.ppm, the same pixels raw), sound.wav
# (the sink's monitor, 44.1 kHz stereo s16), window.txt (the window's origin
# on the screen), Dlist.ply (the list the player saved at the exit), log.txt.
# tools/compare_runs.py OUTDIR_A OUTDIR_B compares two such runs.
#
# Steps: start; double-click the first entry; pause; resume; stop; the
# continuous, repeat and shuffle switches each off/on and back; play and let
# continuous play cross into the next track, then to the end of the list;
# focus the volume slider and lower it with the keyboard; play the list again
# at that volume; SALIR, and Enter in its message box.
set -euo pipefail

die() { echo "scripted_run: $*" >&2; exit 1; }
[ $# -eq 2 ] || die "usage: $0 PROGRAM OUTDIR"
prog=$(readlink -f "$1")
out=$2
[ -x "$prog" ] || die "$1 is not a program"
[ -d "$(dirname "$prog")/Pix" ] || die "no Pix/ beside $1"
for t in Xvfb openbox pulseaudio pactl parecord dbus-daemon xdotool xwininfo import python3; do
  command -v "$t" >/dev/null || die "$t is missing (tools/setup.sh installs it)"
done
repo=$(cd "$(dirname "$0")/.." && pwd)
fixtures=$repo/tests/fixtures/audio
tracks=(vbr_xing.mp3 cbr192.mp3 mpeg2_mono.mp3)  # 2.15 s, 1 s, 1 s

mkdir -p "$out"
out=$(readlink -f "$out")
rm -f "$out"/*.png "$out"/*.ppm "$out"/sound.wav "$out"/log.txt
tmp=$(mktemp -d /tmp/vv-scripted.XXXXXX)
log="$out/log.txt"
t0=$(date +%s.%N)
say() { printf "%8.3f %s\n" "$(awk -v a="$(date +%s.%N)" -v b="$t0" "BEGIN{print a-b}")" "$*" | tee -a "$log"; }

pids=()
cleanup() {
  local p
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    p=${pids[i]}
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# Every server keeps its files here, none reads the user's.
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
export XDG_CACHE_HOME=$tmp/cache LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset SESSION_MANAGER WAYLAND_DISPLAY QT_QPA_PLATFORM

# X server: Xvfb writes the number of a free display once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -br -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=("$!")
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || die "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=:$(head -n1 "$tmp/display")
export DISPLAY
say "X display $DISPLAY"

# Session bus.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$tmp/bus" --print-address=3 3>"$tmp/bus.addr" &
pids+=("$!")
for _ in $(seq 100); do [ -s "$tmp/bus.addr" ] && break; sleep 0.05; done
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/bus.addr")
export DBUS_SESSION_BUS_ADDRESS

openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done

# Sound server with a null sink; nothing else is loaded.
cat >"$tmp/pulse.pa" <<EOF
load-module module-null-sink sink_name=vv rate=44100
load-module module-native-protocol-unix auth-anonymous=1 socket=$tmp/pulse-native
set-default-sink vv
EOF
PULSE_RUNTIME_PATH=$tmp/pulse-runtime PULSE_STATE_PATH=$tmp/pulse-state \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=false --system=false \
  --realtime=false --high-priority=false --log-level=error -F "$tmp/pulse.pa" 2>"$tmp/pulse.log" &
pids+=("$!")
export PULSE_SERVER=unix:$tmp/pulse-native VEVUZUZ_AUDIO=pulse
for _ in $(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null 2>&1 || die "PulseAudio did not start: $(cat "$tmp/pulse.log")"
say "PulseAudio at $PULSE_SERVER"

# The player's folder: program, skin, and the default list (CR LF, one
# absolute path a line).
app=$tmp/app
mkdir -p "$app/DefaultList"
cp "$prog" "$app/vevuzuz"
cp -r "$(dirname "$prog")/Pix" "$app/Pix"
# The modules it loads from its own folder (sound outputs, decoders, tags).
for m in "$(dirname "$prog")"/vevuzuz-*.so; do if [ -e "$m" ]; then cp "$m" "$app/"; fi; done
for t in "${tracks[@]}"; do printf '%s\r\n' "$fixtures/$t"; done >"$app/DefaultList/Dlist.ply"
say "program $prog ($(sha256sum "$prog" | cut -c1-16)), list: ${tracks[*]}"

# The recorder asks for 5 ms pieces: at the sink's default latency (2 s) a
# stream that starts makes the sink rewind, and what it rewrites never reaches
# the monitor, so the first part of each play would be missing.
parecord --latency-msec=5 --device=vv.monitor --file-format=wav --rate=44100 --channels=2 --format=s16le \
  "$out/sound.wav" &
recorder=$!
pids+=("$recorder")
# Until a first stream has played, the monitor gives almost nothing; a tenth
# of a second of silence through the sink starts it, so that the recording
# keeps time from here on.
python3 -c 'import sys; sys.stdout.buffer.write(bytes(17640))' |
  pacat --playback --device=vv --rate=44100 --channels=2 --format=s16le

# --- screen grabs ------------------------------------------------------------

# grab FILE: the whole screen as PPM (no time stamps, so equal pixels give
# equal files).
grab() { import -window root -depth 8 "ppm:$1" 2>/dev/null; }

# settle STABLE_MS [TIMEOUT_S]: waits until the screen has not changed for
# STABLE_MS (at least two equal grabs in a row); leaves it in $tmp/settled.ppm.
settle() {
  local stable_ms=$1 timeout=${2:-20} last="" sum since now start
  start=$(date +%s%3N)
  since=$start
  while :; do
    grab "$tmp/now.ppm"
    sum=$(md5sum <"$tmp/now.ppm")
    now=$(date +%s%3N)
    if [ "$sum" = "$last" ]; then
      if ((now - since >= stable_ms)); then break; fi
    else
      last=$sum
      since=$now
      cp "$tmp/now.ppm" "$tmp/settled.ppm"
    fi
    if ((now - start > timeout * 1000)); then
      say "  (screen still changing after ${timeout}s)"
      break
    fi
    sleep 0.03
  done
}

# region_sum X Y W H: a checksum of a region of the window.
region_sum() { import -window root -crop "$3x$4+$((wx + $1))+$((wy + $2))" -depth 8 ppm:- 2>/dev/null | md5sum; }

# until_region_changes X Y W H TIMEOUT_S: waits until that region differs from
# what it shows now.
until_region_changes() {
  local before now start
  before=$(region_sum "$1" "$2" "$3" "$4")
  start=$(date +%s)
  while :; do
    now=$(region_sum "$1" "$2" "$3" "$4")
    [ "$now" != "$before" ] && return 0
    (($(date +%s) - start > $5)) && { say "  (region did not change in $5 s)"; return 1; }
    sleep 0.02
  done
}

step=0
# shot NAME [STABLE_MS] [TIMEOUT_S]: the settled screen as step NN-NAME.
shot() {
  step=$((step + 1))
  local name
  name=$(printf '%02d-%s' "$step" "$1")
  settle "${2:-300}" "${3:-20}"
  cp "$tmp/settled.ppm" "$out/$name.ppm"
  python3 "$repo/tools/compare_runs.py" --png "$out/$name.ppm" "$out/$name.png"
  say "shot $name"
}

# --- input at window points ----------------------------------------------------

park() { xdotool mousemove 1010 758; }  # off the window: no hover, no tool tip
click() { say "click $3 at $1,$2"; xdotool mousemove $((wx + $1)) $((wy + $2)) click 1; park; }
double_click() {
  say "double-click $3 at $1,$2"
  xdotool mousemove $((wx + $1)) $((wy + $2)) click --repeat 2 --delay 60 1
  park
}
key() { say "key $*"; xdotool key --delay 30 "$@"; }

# --- the session ----------------------------------------------------------------

park
(cd "$app" && exec ./vevuzuz >"$tmp/player.out" 2>&1) &
player=$!
pids+=("$player")
say "started player pid $player"
win=""
for _ in $(seq 200); do
  win=$(xdotool search --onlyvisible --name "^Vinelo's VEvuzuz\$" 2>/dev/null | head -n1) && [ -n "$win" ] && break
  sleep 0.05
done
[ -n "$win" ] || die "no player window: $(cat "$tmp/player.out")"
read -r wx wy ww wh < <(xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
  /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
echo "$wx $wy $ww $wh" >"$out/window.txt"
say "window $win at $wx,$wy size ${ww}x$wh"

# Points in the window (centres of the controls).
LIST_FIRST="224 127"   # List1 at 184,120: the first entry's row
PLAY="264 61"          # Image2 at 208,48, 113x27
PAUSE="402 61"         # Image3 at 336,48, 132x27
STOP="544 93"          # Image4 at 488,80, 113x27
SALIR="336 21"         # Image5 at 280,8, 113x27
CONT="339 99"          # Image6 at 291,88, 96x23
LOOP="438 99"          # Image9 at 390,88, 97x23
SHUFFLE="240 99"       # Image12 at 192,88, 96x23
VOLUME_THUMB="139 250" # Slider2 (Frame2 16,216 + 16,24, 113x21): the thumb at the top value
TITLE="152 302 357 38" # Label1

shot start 500
# shellcheck disable=SC2086
{
  double_click $LIST_FIRST "first entry"
  shot play-first
  click $PAUSE pause
  shot paused
  click $PAUSE resume
  shot resumed
  click $STOP stop
  shot stopped
  click $CONT "continuous off"
  shot continuous-off
  click $CONT "continuous on"
  shot continuous-on
  click $LOOP "repeat on"
  shot repeat-on
  click $LOOP "repeat off"
  shot repeat-off
  click $SHUFFLE "shuffle on"
  shot shuffle-on
  click $SHUFFLE "shuffle off"
  shot shuffle-off
  click $PLAY play
  shot playing
  say "waiting for the next track's title"
  until_region_changes $TITLE 10 || true
  shot next-track
  say "waiting for the end of the list"
  shot list-ended 2500 30
  click $VOLUME_THUMB "volume slider (focus)"
  shot volume-focused
  key --repeat 100 Next   # Page Down: 100 large steps of 5, 2500 -> 2000
  shot volume-lowered
  click $PLAY "play at the lowered volume"
  shot playing-lower
  say "waiting for the end of the list"
  shot list-ended-lower 2500 30
  click $SALIR SALIR
  shot exit-question
  key Return
}
for _ in $(seq 200); do kill -0 "$player" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$player" 2>/dev/null; then
  say "player still running 10 s after the exit's OK"
else
  wait "$player" && rc=0 || rc=$?
  say "player ended, status $rc"
fi
shot after-exit 500
sleep 0.3
kill -INT "$recorder" 2>/dev/null || true
wait "$recorder" 2>/dev/null || true
cp "$app/DefaultList/Dlist.ply" "$out/Dlist.ply" 2>/dev/null || say "no DefaultList/Dlist.ply after the exit"
if [ -s "$tmp/player.out" ]; then
  say "player output:"
  sed 's/^/    /' "$tmp/player.out" | tee -a "$log"
fi
say "done: $step shots, $(stat -c %s "$out/sound.wav") bytes of sound"
