-- Ardour, headless: a session with one track per edition (VST3 and LV2), white noise from the
-- dummy backend through each, the level measured after the plug-in; then Input turned down
-- must take the level down with it, and a value set before a save must survive a reload.
local folder = os.getenv("ZEM_ARDOUR_SESSION")
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Uniform White Noise")
local s = create_session(folder, "zem", 48000)
assert(s, "no session")

-- The parameters as ARDOUR.LuaAPI numbers them: the plug-in's controls, in order, after
-- what the format puts first. A VST3 edition with a window keeps its audio side and its
-- window apart, and DPF lists two hidden parameters of its own first for them to share.
local kFres = 0
local kInput = 9
local editions = {
  {name = "VST3", type = ARDOUR.PluginType.VST3, first = 2},
  {name = "LV2", type = ARDOUR.PluginType.LV2, first = 0},
}
local failed = false
local function level(track)
  return track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
end

for _, e in ipairs(editions) do
  local tracks = s:new_audio_track(1, 2, nil, 1, e.name, ARDOUR.PresentationInfo.max_order,
                                   ARDOUR.TrackMode.Normal, true)
  e.track = tracks:front()
  e.plugin = ARDOUR.LuaAPI.new_plugin(s, "ZEM", e.type, "")
  if e.plugin:isnil() then
    print("FAIL: Ardour finds no " .. e.name .. " edition")
    failed = true
  else
    e.track:add_processor_by_index(e.plugin, 0, nil, true)
    e.track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput,
                                           PBD.GroupControlDisposition.NoGroup)
  end
end
ARDOUR.LuaAPI.usleep(600000)
for _, e in ipairs(editions) do
  if not e.plugin:isnil() then
    e.open = level(e.track)
    e.track:peak_meter():reset_max()
    assert(ARDOUR.LuaAPI.set_processor_param(e.plugin, e.first + kInput, -36))
    assert(ARDOUR.LuaAPI.set_processor_param(e.plugin, e.first + kFres, 0.6))
  end
end
ARDOUR.LuaAPI.usleep(600000)
for _, e in ipairs(editions) do
  if not e.plugin:isnil() then
    e.quiet = level(e.track)
    print(string.format("%s: %.1f dB peak, %.1f dB with Input at -36 dB", e.name, e.open, e.quiet))
    if not (e.open > -40) then
      print("SILENT: " .. e.name)
      failed = true
    elseif not (e.quiet < e.open - 12) then
      print("FAIL: " .. e.name .. " did not follow its Input")
      failed = true
    end
  end
end
s:save_state("", false, false, false, false, false)
close_session()

local reloaded = load_session(folder, "zem")
assert(reloaded, "the session does not load again")
for _, e in ipairs(editions) do
  local route = reloaded:route_by_name(e.name)
  local plugin = route:isnil() and nil or route:nth_plugin(0)
  if plugin == nil or plugin:isnil() then
    print("FAIL: the reloaded session has no " .. e.name .. " edition")
    failed = true
  else
    local fres = ARDOUR.LuaAPI.get_processor_param(plugin, e.first + kFres, true)
    print(string.format("%s: Fres %.3f after the reload", e.name, fres))
    if math.abs(fres - 0.6) > 1e-4 then
      print("FAIL: " .. e.name .. " lost its Fres in the reload")
      failed = true
    end
  end
end
close_session()
if failed then print("RESULT: FAIL") else print("RESULT: PASS") end
