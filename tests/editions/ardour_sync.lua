-- Ardour, headless: Sync as a musician sets it. A session with a tempo map, a mono track
-- playing the dummy backend's steady tone through an edition at the Sync note value given,
-- and a render: an export, which rolls the transport from the session's start. One render
-- a run: Ardour 7.3 corrupts its heap when a session makes a second exporter and frees the
-- first, and an exporter used again writes an empty file. The shell script around this
-- measures the sweep's cycle in each file.
--   ZEM_ARDOUR_SESSION  the session folder to make
--   ZEM_ARDOUR_RENDER   the file to write, without its .wav
--   ZEM_ARDOUR_SECONDS  how long the render lasts
--   ZEM_ARDOUR_SONG     "EDITION BPM BEATS_A_BAR SYNC": the edition (LV2, VST3, or none for
--                       the tone alone), the tempo, the meter (in quarter notes), and the Sync
--                       note value as the plug-in names it (the rest of the line)
--   ZEM_ARDOUR_SYNC_VALUE  that note value's number
local folder = os.getenv("ZEM_ARDOUR_SESSION")
local render = os.getenv("ZEM_ARDOUR_RENDER")
local seconds = tonumber(os.getenv("ZEM_ARDOUR_SECONDS"))
local edition, bpm, beats, sync = os.getenv("ZEM_ARDOUR_SONG"):match("^(%S+) (%S+) (%S+) (.+)$")
bpm = tonumber(bpm)
beats = tonumber(beats)
local rate = 48000
local types = {LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3}
-- Settings that sweep widely and sharply, so that the level swings clearly, and with Sync Off
-- about once in 0.8 s (SweepTime 400 ms, a half cycle), far from every song's note value:
-- the same as the shell script gives the project's own render.
local settings = {Resonance = 0.8, SweepRange = 0.6, SweepTime = 0.02, Input = 0}
-- The export preset the shell script writes: 32-bit float WAV, no analysis, no dither.
local wav_preset = "6b1d6c5e-8a0f-4f43-9a55-2d0c3b7e5a11"

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
-- A steady sine on the first input, a few hundred hertz: its level through the swept
-- filter rises and falls as the resonant peak passes.
backend:set_device_name("Sine Wave 1K, 1/3 Oct")
local s = create_session(folder, "zem-sync", rate)
assert(s, "no session")

-- The verdict comes before the session closes: Ardour 7.3 at times corrupts its heap as it
-- closes a session it has exported from (with or without a plug-in of ours in it), after
-- the file is written.
local function finish(failure)
  if failure then
    print("FAIL: " .. failure)
    print("RESULT: FAIL")
  else
    print("RESULT: DONE")
  end
  close_session()
end

-- Each control's number as ARDOUR.LuaAPI counts them, by the name the plug-in gives it.
local function controls_of(processor)
  local plugin = processor:to_insert():plugin(0)
  local controls = {}
  for i = 0, plugin:parameter_count() - 1 do
    local parameter = plugin:nth_parameter(i, true)
    controls[plugin:parameter_label(parameter)] = {index = i}
  end
  return controls
end

-- The track, its edition and its settings; nil when all is set, else what failed.
local function prepare()
  local tracks = s:new_audio_track(1, 2, nil, 1, "tone", ARDOUR.PresentationInfo.max_order,
                                   ARDOUR.TrackMode.Normal, true)
  local track = tracks:front()
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput,
                                       PBD.GroupControlDisposition.NoGroup)
  if edition == "none" then return nil end
  if types[edition] == nil then return "no such edition " .. edition end
  local processor = ARDOUR.LuaAPI.new_plugin(s, "ZEM", types[edition], "")
  if processor:isnil() then return "Ardour finds no " .. edition .. " edition" end
  track:add_processor_by_index(processor, 0, nil, true)
  local controls = controls_of(processor)
  for name, value in pairs(settings) do
    if controls[name] == nil or
       not ARDOUR.LuaAPI.set_processor_param(processor, controls[name].index, value) then
      return "cannot set the " .. edition .. " edition's " .. name
    end
  end
  if controls.Sync == nil then return "the " .. edition .. " edition has no Sync" end
  -- The note value's number, as the LV2 edition names it (Ardour gives the VST3 edition's
  -- values no names, and at times loses the LV2 edition's).
  local value = tonumber(os.getenv("ZEM_ARDOUR_SYNC_VALUE"))
  if value == nil then return "no Sync value for " .. sync end
  if not ARDOUR.LuaAPI.set_processor_param(processor, controls.Sync.index, value) then
    return "cannot set the " .. edition .. " edition's Sync to " .. sync
  end
  print(string.format("%s at %g BPM, %d/4, Sync %s (%g)", edition, bpm, beats, sync, value))
  return nil
end

local failure = prepare()
if failure == nil then
  local map = Temporal.TempoMap.fetch_writable()
  map:set_tempo(Temporal.Tempo(bpm, bpm, 4), Temporal.timepos_t(0))
  map:set_meter(Temporal.Meter(beats, 4), Temporal.timepos_t(0))
  Temporal.TempoMap.update(map)
  local export = s:simple_export()
  export:set_name(render:match("[^/]+$"))
  export:set_folder(render:match("^(.*)/[^/]+$"))
  export:set_range(0, seconds * rate)
  if not export:set_preset(wav_preset) then
    failure = "Ardour does not take the test's export preset"
  elseif not export:run_export() then
    failure = "the export did not run"
  end
end
finish(failure)
