#!/usr/bin/env bash
# The raw list of n = 1,000,000 shown in tmux, against tmux showing the same
# number of bytes from cat. Prints both times and their ratio.
set -euo pipefail
kiraso=${1:?usage: raw_list_tmux.sh path/to/kiraso}
command -v tmux >/dev/null || { echo "raw list in tmux: tmux is not installed"; exit 0; }
work=$(mktemp -d)
socket="$work/tmux"
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
t() { tmux -S "$socket" "$@"; }

# The same lines the program writes (the faces do not matter for the bytes).
python3 - "$work/list.txt" <<'PY'
import random, sys
random.seed(1)
with open(sys.argv[1], "w") as out:
    for k in range(1, 100001):
        faces = [random.randint(0, 1) for _ in range(10)]
        line = ("    Serie %d: " % k + "".join("%d " % f for f in faces)).ljust(45)
        out.write(line + "| Kopf: 0,%d | Zahl: 0,%d\n" % (10 - sum(faces), sum(faces)))
PY

now() { date +%s.%N; }
wait_for() {  # text, seconds
  local limit=$(( $(date +%s) + $2 ))
  until t capture-pane -p | grep -q -- "$1"; do
    [ "$(date +%s)" -gt "$limit" ] && { echo "timed out waiting for $1" >&2; return 1; }
    sleep 0.01
  done
}

t new-session -d -x 80 -y 25 "bash --norc --noprofile"
sleep 0.3
t send-keys "clear; cat $work/list.txt; echo LIST-DONE" Enter
start=$(now); wait_for '^LIST-DONE' 120; end=$(now)
cat_time=$(echo "$end - $start" | bc)

t send-keys "clear; $kiraso --chart=none" Enter
wait_for 'n =' 10
t send-keys "1000000" Enter "1" Enter
wait_for '(j/n)' 10
start=$(now); t send-keys "j" Enter; wait_for 'TASTE' 120; end=$(now)
kiraso_time=$(echo "$end - $start" | bc)
t send-keys " "; sleep 0.2; t send-keys " "

printf 'Raw list of 1,000,000 throws in tmux: kiraso %.3f s, cat of the same bytes %.3f s, ratio %.2f\n' \
  "$kiraso_time" "$cat_time" "$(echo "$kiraso_time / $cat_time" | bc -l)"
