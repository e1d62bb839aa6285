#!/usr/bin/env bash
# Makes the README's pictures from the real program:
#   docs/chart.png          the chart as --save-chart writes it
#   docs/dialogue.png       the dialogue in an xterm of its default 80 x 24, captured under Xvfb
#   docs/after-the-end.png  that xterm after the end, scrolled back half a page
#   docs/chart-symbols.png  the chart as block symbols in an xterm of 80 x 24
#   docs/chart-braille.png  the same in braille dots (--symbols=braille)
#   docs/chart-band.png     the chart with the 95 % band, in English, from a batch run
#   docs/web-dialogue.png, docs/web-chart.png  the browser page in headless Chromium (docs/web_pictures.mjs,
#                           when build/web/kiraso.html and node_modules are there: make web, npm ci)
# Needs Xvfb, xterm, xdotool, ImageMagick and the DejaVu fonts
# (`scripts/bootstrap.sh --test` installs all but the fonts: fonts-dejavu-core).
# Usage: docs/make_pictures.sh [path/to/kiraso]
set -euo pipefail
cd "$(dirname "$0")/.."
kiraso=$(realpath "${1:-build/release/kiraso}")
docs=$(pwd)/docs
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The same answers and seed every time, so the pictures only change when the program does.
seed=1987
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
unset TMUX STY WAYLAND_DISPLAY KITTY_WINDOW_ID LC_TERMINAL

for n in $(seq 90 120); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
server=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Starts kiraso with the given arguments in an xterm of the given size in
# cells at the top left, with the pointer over it (no window manager: focus
# follows it).
start_xterm() {
  local size=$1
  shift
  xterm -geometry "$size+0+0" -bg black -fg grey80 -fa 'DejaVu Sans Mono' -fs 11 -bw 0 -b 4 \
    -xrm 'XTerm*cursorBlink: false' -e sh -c "$kiraso $*; echo \$? > $work/status; sleep 60" 2>/dev/null &
  for _ in $(seq 100); do
    window=$(xdotool search --classname xterm 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "make_pictures: no xterm window" >&2; exit 1; }
  xdotool mousemove 40 40
  sleep 1
}

# Saves the xterm window as a small palette PNG.
shoot() {
  import -window "$window" "$work/shot.png"
  convert "$work/shot.png" -colors 16 -define png:compression-level=9 -strip "PNG8:$1"
}

type_keys() {
  xdotool type --delay 40 "$1"
  sleep "${2:-0.5}"
}

# The dialogue up to the key prompt, with the raw list of the first run, in
# the 24 rows a new xterm has; then the session kept above the closing lines.
start_xterm 80x24 --seed=$seed --chart=none
type_keys $'25\r'
type_keys $'3\r'
type_keys $'j\r' 1
shoot "$docs/dialogue.png"
type_keys ' '
type_keys ' ' 1
xdotool key shift+Prior
sleep 0.5
shoot "$docs/after-the-end.png"
xdotool windowkill "$window" || true
sleep 0.5

# The chart: saved by the program, and as symbols in a new xterm's 80 x 24,
# with quadrants and with braille dots.
rm -f "$work/status"
start_xterm 80x24 --seed=$seed --chart=symbols --save-chart="$work/chart.png"
type_keys $'1000\r'
type_keys $'8\r'
type_keys $'n\r'
type_keys ' ' 3
shoot "$docs/chart-symbols.png"
type_keys ' ' 1
[ "$(cat "$work/status" 2>/dev/null)" = 0 ] || { echo "make_pictures: kiraso did not end with 0" >&2; exit 1; }
cp "$work/chart.png" "$docs/chart.png"
xdotool windowkill "$window" || true
sleep 0.5

start_xterm 80x24 --seed=$seed --chart=symbols --symbols=braille
type_keys $'1000\r'
type_keys $'8\r'
type_keys $'n\r'
type_keys ' ' 3
shoot "$docs/chart-braille.png"
type_keys ' ' 1
xdotool windowkill "$window" || true

# The band, from a batch run without any terminal.
"$kiraso" --throws=1000 --runs=8 --seed=$seed --band --lang=en --save-chart="$work/chart-band.png" >/dev/null
cp "$work/chart-band.png" "$docs/chart-band.png"

# The browser page, in headless Chromium.
if [ -f build/web/kiraso.html ] && [ -d node_modules/playwright-core ]; then
  node docs/web_pictures.mjs build/web/kiraso.html
fi

ls -l "$docs"/*.png
