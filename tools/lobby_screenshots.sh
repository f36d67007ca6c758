#!/bin/sh
# The lobby and its options panel in each of the fourteen languages, drawn offscreen at 540 x 960
# on the fixed clock, one second after the lobby opens. Every picture starts from a fresh data
# folder (a first run, whose language panel --lang closes) and seed 1, so a run repeats exactly.
#
#   tools/lobby_screenshots.sh [DIR]   all 28 as DIR/lobby-<code>.png and DIR/options-<code>.png
#                                      (default DIR: build/screenshots/lobby)
#   tools/lobby_screenshots.sh --docs  the six kept in docs/
#
# SWERVE names the game's binary (default: build/release/swerve).
set -eu
cd "$(dirname "$0")/.."
swerve=${SWERVE:-build/release/swerve}
[ -x "$swerve" ] || { echo "lobby_screenshots: no $swerve; build first (cmake --build --preset release)" >&2; exit 1; }

# shot PNG CODE [more options]
shot() {
    out=$1 code=$2
    shift 2
    data=$(mktemp -d)
    if ! SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$swerve" --data-dir "$data" --seed 1 --window 540x960 \
        --lang "$code" "$@" --after 1 --screenshot "$out" 2>"$data/log"; then
        cat "$data/log" >&2
        rm -rf "$data"
        echo "lobby_screenshots: $out failed" >&2
        exit 1
    fi
    rm -rf "$data"
    echo "$out"
}

if [ "${1:-}" = "--docs" ]; then
    for code in eng kor vie; do shot "docs/lobby-$code.png" "$code"; done
    for code in jpn tha ger; do shot "docs/options-$code.png" "$code" --panel options; done
    exit 0
fi

dir=${1:-build/screenshots/lobby}
mkdir -p "$dir"
for code in eng kor jpn chn_tw chn_cn epo por fra ger ita may ind tha vie; do
    shot "$dir/lobby-$code.png" "$code"
    shot "$dir/options-$code.png" "$code" --panel options
done
