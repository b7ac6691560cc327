# Sourced by the scripts: the build goes outside the checkout, so a clone stays clean.
VESKAR_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VESKAR_BUILD_DIR=${VESKAR_BUILD_DIR:-${TMPDIR:-/tmp}/veskar-build-$(printf '%s' "$VESKAR_SOURCE_DIR" | cksum | cut -d' ' -f1)}
veskar_configure() {
  cmake -S "$VESKAR_SOURCE_DIR" -B "$VESKAR_BUILD_DIR" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}
