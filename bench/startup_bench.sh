#!/usr/bin/env bash
# Start-up of Vocaris under Xvfb: the time from launch until its main window
# is on the screen, over several runs, with a fresh home and a local base.
# Usage: bench/startup_bench.sh [path/to/Vocaris] [runs]
set -euo pipefail
bin="$(realpath "${1:-build/bin/Vocaris}")"
runs="${2:-10}"
display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
home="$(mktemp -d)"
trap 'kill $xvfb 2>/dev/null; rm -rf "$home"' EXIT
export DISPLAY="$display" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export VOCARIS_REGISTRY_USER="$home/user.ini" VOCARIS_REGISTRY_MACHINE="$home/machine.ini"
export VOCARIS_AUDIO=offline
sleep 1
"$bin" --prepare-base >/dev/null 2>&1
# A user whose sound output is set up: a first start would otherwise stop on
# the offer to start the sound test program.
printf '[Software\\Vocaris]\nMidiOutDevice=int:0\n\n' >> "$home/user.ini"
cd "$home"
times=()
for ((i = 0; i < runs; i++)); do
  start=$(date +%s%N)
  VOCARIS_QUIT_AFTER_MS=5000 "$bin" >/dev/null 2>&1 &
  pid=$!
  # The main window's title carries " *** ".
  until xwininfo -root -children 2>/dev/null | grep -q '\*\*\*'; do
    kill -0 $pid 2>/dev/null || break
    sleep 0.005
  done
  end=$(date +%s%N)
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  times+=($(((end - start) / 1000000)))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start-up to the main window (ms), $runs runs, load $(cut -d' ' -f1-3 /proc/loadavg): ${times[*]}"
echo "median ${sorted[$((runs / 2))]} ms, worst ${sorted[$((runs - 1))]} ms, over 1000 ms: $(printf '%s\n' "${times[@]}" | awk '$1 > 1000' | wc -l)"
