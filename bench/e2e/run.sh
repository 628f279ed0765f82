#!/usr/bin/env bash
# End-to-end benchmark of the terminal window under a private Xvfb, beside xterm and urxvt.
# Run by hand; see README.md beside this file.
#
#   bench/e2e/run.sh [PYLON] [options for bench.py]
#
# PYLON defaults to build/pylon of this repository. Environment:
#   BENCH_INPUTS   where the generated inputs are kept (default /tmp/pylon-bench-inputs)
#   BENCH_MB       size of each throughput input in MB (default 100)
#   BENCH_OUT      where results.json / results.md go (default /tmp/pylon-bench-<time>)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"

pylon="$repo/build/pylon"
if [[ $# -gt 0 && "$1" != -* ]]; then
  pylon="$1"
  shift
fi
if [[ ! -x "$pylon" ]]; then
  echo "run.sh: no pylon program at $pylon (give its path as the first argument)" >&2
  exit 2
fi
pylon="$(cd "$(dirname "$pylon")" && pwd)/$(basename "$pylon")"

inputs="${BENCH_INPUTS:-/tmp/pylon-bench-inputs}"
out="${BENCH_OUT:-/tmp/pylon-bench-$(date +%Y%m%d-%H%M%S)}"

missing=()
for tool in Xvfb python3 /usr/bin/time xterm urxvt; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [[ " ${missing[*]} " == *" Xvfb "* || " ${missing[*]} " == *" python3 "* || " ${missing[*]} " == *" /usr/bin/time "* ]]; then
  echo "run.sh: missing ${missing[*]}; on Debian: apt-get install -y xvfb python3 time xterm rxvt-unicode" >&2
  exit 2
fi
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "run.sh: ${missing[*]} not installed, measured without (apt-get install -y xterm rxvt-unicode stterm)" >&2
fi

# A display number nobody uses.
display=""
for n in $(seq 90 199); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
    display=":$n"
    break
  fi
done
[[ -n "$display" ]] || { echo "run.sh: no free X display number" >&2; exit 2; }

mkdir -p "$out"
runtime="$(mktemp -d)"
chmod 700 "$runtime"
xvfb_pid=""
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# -noreset: by default the server resets when its last client leaves, and a program started
# during the reset fails to connect.
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -e "/tmp/.X11-unix/X${display#:}" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "run.sh: Xvfb failed, see $out/xvfb.log" >&2; exit 1; }
  sleep 0.05
done

export DISPLAY="$display"
export SHELL=/bin/sh
export XDG_RUNTIME_DIR="$runtime"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

python3 "$here/gen_inputs.py" "$inputs" --mb "${BENCH_MB:-100}"

peers=()
for p in xterm urxvt; do command -v "$p" >/dev/null 2>&1 && peers+=("$p"); done
# A bare Qt window beside them, when it was built: the floor under any Qt terminal.
floor=()
[[ -x "$repo/build/bench/bench_qt_floor" ]] && floor=(--floor "$repo/build/bench/bench_qt_floor")
python3 "$here/bench.py" --pylon "$pylon" --inputs "$inputs" --out "$out" \
  --peers "$(IFS=,; echo "${peers[*]}")" --xvfb-pid "$xvfb_pid" "${floor[@]}" "$@"
echo "results: $out/results.md, $out/results.json" >&2
