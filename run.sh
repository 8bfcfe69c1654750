#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool in the ready tool folder build/tool.
#   ./run.sh          the tool's main job
#   ./run.sh --tool   the tool alone, for real modules
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
nalvio_ensure_deps
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
if [ ! -x build/tool/nalvio ]; then
    echo "Built: the platform layer and the common services (build/). The application is not built yet."
    exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: running offscreen."
    export QT_QPA_PLATFORM=offscreen
fi
cd build/tool
exec ./nalvio "$@"
