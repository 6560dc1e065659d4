#!/usr/bin/env bash
# Sync in Ardour 7, headless: tests/editions/ardour_sync.lua renders a steady tone through the
# LV2 and the VST3 edition at several tempi and meters; the sweep's cycle in each render must
# last the Sync note value at the session's tempo, and with Sync Off it must be the cycle of
# the project's own render of the same settings.
#   ardour_sync.sh BUILD_BIN_FOLDER ZEM ARDOUR_SWEEP_CYCLE WORKDIR
set -uo pipefail
bin=$1
zem=$2
cycle=$3
work=$4
. "$(dirname "$0")/ardour_editions.sh"
ardour_editions "$bin" "$work"
mkdir -p "$work/exports"

# An export preset of the test's own, which Ardour 7.3 takes from its configuration folder:
# 32-bit float WAV at the session's rate (a format Ardour ships), with none of the 16 bits,
# noise-shaped dither and loudness analysis of Ardour's own wav preset (the analysis's
# teardown is where Ardour was seen to corrupt its heap).
mkdir -p "$HOME/.config/ardour7/export"
cat >"$HOME/.config/ardour7/export/zem-test.preset" <<'PRESET'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6b1d6c5e-8a0f-4f43-9a55-2d0c3b7e5a11" name="ZEM test: float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
PRESET

# One render a run of Ardour, twelve seconds each: twelve cycles or more of every song's
# sweep. An export runs as fast as the machine allows, not in real time.
#   render FILE_NAME "EDITION BPM BEATS_A_BAR SYNC" [SYNC_VALUE]
render() {
  local attempt
  for attempt in 1 2; do
    rm -rf "$work/session" "$work/exports/$1.wav"
    ZEM_ARDOUR_SESSION="$work/session" ZEM_ARDOUR_RENDER="$work/exports/$1" \
      ZEM_ARDOUR_SECONDS=12 ZEM_ARDOUR_SONG="$2" ZEM_ARDOUR_SYNC_VALUE="${3:-}" \
      timeout 120 ardour7-lua "$(dirname "$0")/ardour_sync.lua" </dev/null >"$work/$1.log" 2>&1
    grep -E '^(LV2|VST3|FAIL)' "$work/$1.log"
    grep -q '^RESULT: DONE' "$work/$1.log" && [ -s "$work/exports/$1.wav" ] && return 0
    # Whatever Ardour's status as it closes the session (see ardour_sync.lua), the render
    # is there once it says so; if it is not, one more try.
    echo "Ardour did not finish $1 (attempt $attempt):"
    grep -v '^\[ERROR\]: Ignored format' "$work/$1.log" | tail -5
  done
  echo "FAIL: Ardour did not render $1"
  return 1
}

render dry "none 120 4 Off" || exit 1
# The project's own render of the tone with Sync Off, for the cycle SweepTime gives. The
# render of the tone alone has passed the track's panner, 3 dB down in each channel: the
# tone goes into the effect at the level it has in Ardour, since the level's rise and fall
# through the filter, and so where its cycle is measured, depends on it a little.
"$zem" render --edition mono --channel 1 --input-gain 3.0103 --set Resonance=0.8 --set SweepRange=0.6 \
  --set SweepTime=0.02 --set Input=0 --set Sync=Off "$work/exports/dry.wav" "$work/zem-off.wav" \
  >"$work/zem.log" 2>&1 || { echo "FAIL: zem render"; cat "$work/zem.log"; exit 1; }

# Each song: its name, tempo, beats a bar, Sync, and the cycle expected in samples at 48 kHz
# (a quarter note at 120 and at 90 BPM, a 3/4 bar at 180 BPM), or with Sync Off where to look
# for SweepTime's cycle, about 0.8 s, in the project's own render.
status=0
while IFS='|' read -r song bpm beats sync expected; do
  # The note value's number, as the LV2 edition names it to its hosts.
  value=$(grep -F -A1 "rdfs:label  \"$sync\" ;" "$bin/ZEM.lv2/ZEM_dsp.ttl" |
    sed -n 's/.*rdf:value \([0-9][0-9]*\) ;.*/\1/p' | head -1)
  [ -n "$value" ] || { echo "FAIL: the LV2 edition names no Sync value $sync"; status=1; continue; }
  for edition in LV2 VST3; do
    render "$edition-$song" "$edition $bpm $beats $sync" "$value" || { status=1; continue; }
    if [ "$sync" = Off ]; then
      # Free, the sweep takes a step every 51 samples, and where its turns fall among them
      # (so each cycle's length) differs with the phase a render starts at, which in Ardour
      # is wherever the plug-in stood when the export began: the two renders' cycles agree
      # to a tenth of a percent or so, and are held to one percent, as in the JACK
      # program's test. A sweep that followed the session's tempo would be far off.
      "$cycle" "$work/exports/$edition-$song.wav" "$expected" "$work/zem-off.wav" 390 || status=1
    else
      "$cycle" "$work/exports/$edition-$song.wav" "$expected" || status=1
    fi
  done
done <<'SONGS'
quarter-120|120|4|1/4|24000
quarter-90|90|4|1/4|32000
bar-180-3-4|180|3|1 bar|48000
off-140|140|4|Off|39000
SONGS
[ $status -eq 0 ] && echo "PASS: in Ardour the sweep's cycle follows the session's tempo and meter" ||
  echo "FAIL: in Ardour the sweep's cycle did not follow the session"
exit $status
