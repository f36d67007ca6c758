#!/bin/sh
# The lobby, its options panel, the player's serve, a rally, a curve, a point and the results
# panel after a match at the sizes the fitted canvas must hold: portrait 540 x 960 and 1080 x 1920, a 1280 x 1024 monitor in
# full screen and a 1600 x 900 landscape window.
# Drawn offscreen on the fixed clock from a fresh data folder and a fixed seed, so a run repeats.
#
#   tools/size_screenshots.sh [DIR]    DIR/<screen>-<W>x<H>.png (default DIR: docs/sizes)
#
# SWERVE names the game's binary (default: build/release/swerve).
set -eu
cd "$(dirname "$0")/.."
swerve=${SWERVE:-build/release/swerve}
[ -x "$swerve" ] || { echo "size_screenshots: no $swerve; build first (cmake --build --preset release)" >&2; exit 1; }
dir=${1:-docs/sizes}
mkdir -p "$dir"

# shot PNG SIZE [more options]
shot() {
    out=$1 size=$2
    shift 2
    data=$(mktemp -d)
    if ! SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$swerve" --data-dir "$data" --window "$size" "$@" \
        --screenshot "$out" 2>"$data/log"; then
        cat "$data/log" >&2
        rm -rf "$data"
        echo "size_screenshots: $out failed" >&2
        exit 1
    fi
    rm -rf "$data"
    echo "$out"
}

# One size's shots, in order.
size_shots() {
    size=$1
    # The 1280 x 1024 monitor in full screen; the others as windows.
    screen=""
    [ "$size" = 1280x1024 ] && screen=--fullscreen
    shot "$dir/lobby-$size.png" "$size" $screen --seed 1 --lang eng --after 1
    shot "$dir/options-$size.png" "$size" $screen --seed 1 --lang eng --panel options --after 1
    # The player's serve held at the centre, on a first match (its steering hint shows).
    shot "$dir/serve-$size.png" "$size" $screen --scene game --seed 3 --after 4.0
    # Mid-rally, the ball on its way back to the player's racket.
    shot "$dir/rally-$size.png" "$size" $screen --scene game --seed 3 --after 6.95
    # The computer's curve bending up the left wall towards the player, its trail an arc.
    shot "$dir/curve-$size.png" "$size" $screen --scene game --seed 40 --after 12.3
    # Just after the opponent's second point: the tally.
    shot "$dir/point-$size.png" "$size" $screen --scene game --seed 3 --after 14.1
    # The results panel in the lobby after a match the idle player won (after a defeat the
    # interstitial comes over the panel until the player closes it).
    shot "$dir/results-$size.png" "$size" $screen --scene game --seed 247 --lang eng --after 33
}

# The four sizes side by side: each shot is one process on one core.
pids=""
for size in 540x960 1080x1920 1280x1024 1600x900; do
    size_shots "$size" &
    pids="$pids $!"
done
status=0
for pid in $pids; do wait "$pid" || status=1; done
exit $status
