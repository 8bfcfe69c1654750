# Installs what the build and the tests need on a Debian 12 machine, quietly, only when missing.
# Sourced by run.sh and test.sh.
NALVIO_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libcurl4-openssl-dev libudev-dev nlohmann-json3-dev
    p7zip-full fastboot python3 python3-pyftpdlib fonts-wqy-microhei
    clang libclang-rt-14-dev
    xvfb
)

nalvio_ensure_deps() {
    local missing=()
    local p
    for p in "${NALVIO_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
