-- Ardour, headless, on an installed ZEM: a track per format (the VST 1.0 library, the VST3 and
-- the LV2 edition), each found by name in the folders Ardour searches by itself, white noise
-- from the dummy backend through it, the left channel's level measured after the plug-in.
-- Each must play, and the control named below must take that level down with it.
local folder = os.getenv("ZEM_ARDOUR_SESSION")
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Uniform White Noise")
local s = create_session(folder, "zem", 48000)
assert(s, "no session")

-- The control that turns the left channel down, by the name the plug-in gives it, and its
-- value for that: the library's PAN hard right, the editions' Input at -36 dB.
local formats = {
  {name = "VST", type = ARDOUR.PluginType.LXVST, names = {"ZEM", "ZEM1_03"}, control = "PAN", low = 1.0},
  {name = "VST3", type = ARDOUR.PluginType.VST3, names = {"ZEM"}, control = "Input", low = -36},
  {name = "LV2", type = ARDOUR.PluginType.LV2, names = {"ZEM"}, control = "Input", low = -36},
}
-- The control's number as ARDOUR.LuaAPI counts them, or nil. The library pads some of its
-- names with spaces.
local function control_named(processor, name)
  local plugin = processor:to_insert():plugin(0)
  for i = 0, plugin:parameter_count() - 1 do
    local parameter = plugin:nth_parameter(i, true)
    if plugin:parameter_label(parameter):match("^%s*(.-)%s*$") == name then return i end
  end
  return nil
end
local failed = false
local function level(track)
  return track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
end

for _, f in ipairs(formats) do
  local tracks = s:new_audio_track(1, 2, nil, 1, f.name, ARDOUR.PresentationInfo.max_order,
                                   ARDOUR.TrackMode.Normal, true)
  f.track = tracks:front()
  for _, name in ipairs(f.names) do
    f.plugin = ARDOUR.LuaAPI.new_plugin(s, name, f.type, "")
    if not f.plugin:isnil() then break end
  end
  if f.plugin:isnil() then
    print("FAIL: Ardour finds no " .. f.name .. " ZEM")
    failed = true
  else
    print(f.name .. ": found " .. f.plugin:to_insert():plugin(0):name())
    f.track:add_processor_by_index(f.plugin, 0, nil, true)
    f.track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput,
                                           PBD.GroupControlDisposition.NoGroup)
  end
end
ARDOUR.LuaAPI.usleep(600000)
for _, f in ipairs(formats) do
  if not f.plugin:isnil() then
    f.open = level(f.track)
    f.track:peak_meter():reset_max()
    local control = control_named(f.plugin, f.control)
    if control == nil or not ARDOUR.LuaAPI.set_processor_param(f.plugin, control, f.low) then
      print("FAIL: " .. f.name .. " has no control " .. f.control .. " to set")
      failed = true
    end
  end
end
ARDOUR.LuaAPI.usleep(600000)
for _, f in ipairs(formats) do
  if not f.plugin:isnil() then
    f.quiet = level(f.track)
    print(string.format("%s: %.1f dB peak, %.1f dB turned down", f.name, f.open, f.quiet))
    if not (f.open > -40) then
      print("SILENT: " .. f.name)
      failed = true
    elseif not (f.quiet < f.open - 6) then
      print("FAIL: " .. f.name .. " did not follow its control")
      failed = true
    end
  end
end
close_session()
if failed then print("RESULT: FAIL") else print("RESULT: PASS") end
