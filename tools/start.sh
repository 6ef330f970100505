#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the plate sample drawing.
# Usage: tools/start.sh [program arguments...]   (default -L:Samples/plate.dxf; the build
# folder is $MC_BUILD, default build/)
# Without a display: xvfb-run -a -s "-screen 0 1280x900x24" tools/start.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
build=${MC_BUILD:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target quenvarcam
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: run it under Xvfb," >&2
  echo "  xvfb-run -a -s \"-screen 0 1280x900x24\" $0 $*" >&2
  echo "or start $build/bin/quenvarcam -L:Samples/plate.dxf where there is one" >&2
  exit 2
fi
# The first start copies the samples into the user's documents folder, where the L switch
# finds a bare name.
args=("$@")
[ ${#args[@]} -eq 0 ] && args=(-L:Samples/plate.dxf)
exec "$build/bin/quenvarcam" "${args[@]}"
