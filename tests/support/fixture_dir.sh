# Sourced by the fixture scripts: fixture_dir.sh FOLDER VERSION. Makes FOLDER (as $out),
# holds its lock for the rest of the script (parallel runs of one script wait for each
# other) and ends the script when the folder already holds this version of its fixtures.
out="$1"
mkdir -p "$out"
exec 9>"$out/.lock"
flock 9
if [ "$(cat "$out/.stamp" 2>/dev/null)" = "$2" ]; then exit 0; fi
