#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tool's main job.
#   ./run.sh          a whole firmware download into a simulated module: a demo package is
#                     generated, a simulated Qualcomm module is started on a pseudo-terminal,
#                     and the tool's console mode downloads it, ending with "Download Pass"
#   ./run.sh --tool   the tool alone in build/tool, for real modules
# NALVIO_TIME_SCALE (default 0.1 for the demo) sets the pace of the demo.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
nalvio_ensure_deps
cmake --preset default >/dev/null
cmake --build --preset default -- --quiet

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
    mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: running offscreen."
    export QT_QPA_PLATFORM=offscreen
fi

if [ "${1:-}" = "--tool" ]; then
    shift
    cd build/tool
    exec ./nalvio "$@"
fi

# The demo: its own tool folder, device table and simulated module, so nothing of a real
# set-up is touched.
demo=build/demo
rm -rf "$demo"
mkdir -p "$demo"
cp -a build/tool "$demo/tool"
printf '[Main]\r\nNALVIO_CMD=1\r\n' > "$demo/tool/MainConfig.ini"
export NALVIO_DEVICE_TABLE="$PWD/$demo/devices.txt"
export NALVIO_TIME_SCALE="${NALVIO_TIME_SCALE:-0.1}"
com=5

package=$(realpath "$(build/sim/qc_demo_package "$demo/package")")
echo "Demo package: $demo/package"

build/sim/qc_demo_module "$com" > "$demo/module.log" 2>&1 &
module=$!
follow=""
trap 'kill $module $follow 2>/dev/null || true; wait 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    grep -q "com=$com	" "$NALVIO_DEVICE_TABLE" 2>/dev/null && break
    sleep 0.05
done
echo "Simulated module on COM$com ($(grep "com=$com	" "$NALVIO_DEVICE_TABLE" | tr '\t' '\n' | grep '^path=' | cut -d= -f2))"

# The tool's log lines, as they are written, show the download's progress.
touch "$demo/tool/Debug_Log_File.log"
tail -n 0 -F "$demo/tool/Debug_Log_File.log" 2>/dev/null | sed -u 's/^/    log: /' &
follow=$!

echo "Console input: go $com 115200 $package"
status=0
(cd "$demo/tool" && echo "go $com 115200 $package" | ./nalvio) || status=$?
sleep 0.3
echo
echo "Tool log: $demo/tool/Debug_Log_File.log (exit status $status)"
exit "$status"
