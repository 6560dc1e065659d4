# Sourced by the tests that run Ardour 7 headless. `ardour_editions BIN WORK` skips the test
# (status 77) when Ardour is missing, else makes WORK afresh with copies of the built VST3 and
# LV2 bundles of BIN in it, points Ardour at them (HOME, VST3_PATH, LV2_PATH) and has its
# scanner cache the VST3 edition.
ardour_editions() {
  local bin=$1 work=$2
  local scanner=/usr/lib/ardour7/ardour-vst3-scanner
  command -v ardour7-lua >/dev/null && [ -x "$scanner" ] ||
    { echo "SKIP: Ardour 7 is not installed (Debian: ardour)"; exit 77; }
  rm -rf "$work"
  mkdir -p "$work/vst3" "$work/lv2" "$work/home"
  # Copies keep the build's times: Ardour takes a scan cache no newer than its plug-in as stale.
  cp -a "$bin/ZEM.vst3" "$work/vst3/"
  cp -a "$bin/ZEM.lv2" "$work/lv2/"
  # Ardour reads only its scan cache for VST3, in the home folder it is given.
  export HOME="$work/home"
  export VST3_PATH="$work/vst3"
  export LV2_PATH="$work/lv2"
  LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$work/vst3/ZEM.vst3" >"$work/scan.log" 2>&1 ||
    { echo "FAIL: the VST3 scanner refuses the edition"; cat "$work/scan.log"; exit 1; }
}
