-- Runs inside Ardour's luasession (see run-ardour-test.sh, which sets the environment):
-- a session with one stereo track, a deterministic test signal and the plug-in under test.
-- VST3: renders with settings A set directly, saves them as a preset, sets settings B, loads the
-- preset, checks the values the host reads and renders again. The two renders must be equal, and
-- the render with B must differ.
-- LV2 (whose parameters Ardour's Lua can't reach): loads a preset with settings A written
-- beforehand, renders, and compares with the VST3's render of A; then saves the loaded settings
-- as an Ardour preset, loads that, and renders the same again.
-- Prints "VK-RESULT PASS" or "VK-RESULT FAIL <why>" as its last line.

local format    = os.getenv ("VK_FORMAT")        -- "VST3" or "LV2"
local plugin_id = os.getenv ("VK_PLUGIN_ID")     -- plug-in name (VST3) or URI (LV2)
local sess_dir  = os.getenv ("VK_SESSION_DIR")
local out_dir   = os.getenv ("VK_OUT_DIR")
local preset_id = os.getenv ("VK_EXPORT_PRESET")
local reference = os.getenv ("VK_REFERENCE")    -- LV2: the VST3's render of settings A
local seconds   = 3

local function fail (why)
	print ("VK-RESULT FAIL " .. why)
	io.stdout:flush ()
	close_session ()
	os.exit (1)
end

assert (AudioEngine:set_backend ("JACK", "", ""), "no JACK backend")
create_session (sess_dir, "vk", 48000)
assert (Session, "no session")
local rate = Session:nominal_sample_rate ()

local tracks = Session:new_audio_track (2, 2, nil, 1, "VK", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()

local gen = ARDOUR.LuaAPI.new_luaproc (Session, "VK Test Signal")
if gen:isnil () then fail ("test signal script not found") end
track:add_processor_by_index (gen, 0, nil, true)

local ptype = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin_id, ptype, "")
if proc:isnil () then fail ("plug-in " .. plugin_id .. " not found") end
track:add_processor_by_index (proc, 1, nil, true)
local plugin = proc:to_insert ():plugin (0)

-- Parameters by their host label.
local index = {}
for i = 0, plugin:parameter_count () - 1 do
	index[plugin:parameter_label (i)] = i
end

local function set (values)
	for label, v in pairs (values) do
		local i = index[label]
		if i == nil then fail ("no parameter " .. label) end
		if not ARDOUR.LuaAPI.set_processor_param (proc, i, v) then fail ("cannot set " .. label) end
	end
end

local function check (values)
	for label, v in pairs (values) do
		local got = ARDOUR.LuaAPI.get_processor_param (proc, index[label])
		if math.abs (got - v) > 1e-4 then
			fail (string.format ("%s reads %g after loading the preset, set was %g", label, got, v))
		end
	end
end

-- Waits for the engine to apply parameter changes before rendering.
local function settle ()
	for _ = 1, 8 do ARDOUR.LuaAPI.wait_for_process_callback (1, 1) end
end

-- Every exporter stays referenced to the end: Ardour 7.3 frees memory twice when an exporter is
-- destroyed after a later one has run (the Lua collector does that mid-script; seen with Ardour's
-- own compressor in place of the plug-in too), and one exporter can't be run twice.
local exporters = {}
local function render (name)
	settle ()
	local e = Session:simple_export ()
	exporters[#exporters + 1] = e
	e:set_name (name)
	e:set_folder (out_dir)
	e:set_range (0, seconds * rate)
	if not e:set_preset (preset_id) then fail ("export preset missing") end
	if not e:check_outputs () then fail ("nothing to export") end
	if not e:run_export () then fail ("export of " .. name .. " failed") end
end

-- Compares the float WAV renders sample by sample.
local function read_wav (name)
	local f = io.open (name:find ("/") and name or (out_dir .. "/" .. name .. ".wav"), "rb")
	if not f then fail ("no render " .. name) end
	local d = f:read ("a"); f:close ()
	local pos = 13
	while pos + 8 <= #d do
		local id, size = string.unpack ("<c4I4", d, pos)
		if id == "data" then
			local s = {}
			for k = 0, size // 4 - 1 do s[k + 1] = string.unpack ("<f", d, pos + 8 + 4 * k) end
			return s
		end
		pos = pos + 8 + size + (size % 2)
	end
	fail ("no data in " .. name)
end

local function max_diff (a, b)
	local d = 0
	for k = 1, math.max (#a, #b) do d = math.max (d, math.abs ((a[k] or 0) - (b[k] or 0))) end
	return d
end

local function load_preset (label)
	io.stdout:write ("VK-STEP loading preset\n"); io.stdout:flush ()
	local pr = plugin:preset_by_label (label)
	if not pr or not pr.valid then fail ("preset " .. label .. " not listed") end
	if not plugin:load_preset (pr) then fail ("load_preset failed") end
	io.stdout:write ("VK-STEP preset loaded\n"); io.stdout:flush ()
	settle ()
end

local direct, other, preset
if format == "VST3" then
	-- JUCE's VST3 parameters are 0..1 in the host: Threshold -60 dB, Mix -50 %, Out +3 dB.
	local A = { ["Threshold"] = 0.5, ["Harmo Ketra Mix"] = 0.25, ["Out Gain"] = 0.625, ["Smart Resynth"] = 1 }
	local B = { ["Threshold"] = 0.9, ["Harmo Ketra Mix"] = 0.75, ["Out Gain"] = 0.5, ["Smart Resynth"] = 0 }
	set (A)
	render ("direct")
	local saved = plugin:save_preset ("vk-host-test")
	if not saved.valid then fail ("preset not saved") end
	set (B)
	render ("other")
	load_preset ("vk-host-test")
	check (A)
	render ("preset")
	direct, other, preset = read_wav ("direct"), read_wav ("other"), read_wav ("preset")
else
	render ("other")
	load_preset ("vk-host-test")
	render ("preset")
	local saved = plugin:save_preset ("vk-resaved")
	if not saved.valid then fail ("preset not saved") end
	load_preset ("vk-resaved")
	render ("resaved")
	direct, other, preset = read_wav (reference), read_wav ("other"), read_wav ("preset")
	local resaved = read_wav ("resaved")
	print (string.format ("VK-STEP Ardour's own preset vs the loaded one %.3g", max_diff (preset, resaved)))
	-- Ardour resets a VST3 between exports but has no reset for an LV2, so each LV2 render starts
	-- from the state the one before left: the separation's slow level trackers still hold a trace
	-- of it, 80 dB down. A wrong setting differs by the signal's own size.
	if max_diff (preset, resaved) > 1e-3 then fail ("render after Ardour's own preset differs") end
end

if #direct ~= #preset or #direct == 0 then fail ("renders differ in length") end
local peak = 0
for k = 1, #direct do peak = math.max (peak, math.abs (direct[k])) end
local diff, diff_other = max_diff (direct, preset), max_diff (direct, other)
print (string.format ("VK-STEP peak %.4f, preset vs direct %.3g, other settings vs direct %.3g", peak, diff, diff_other))
if peak < 0.01 then fail ("render is silent") end
if diff_other < 0.01 * peak then fail ("other settings render the same; the test can't tell") end
if diff > 1e-3 * peak then fail ("render after loading the preset differs from the direct one") end
-- The verdict first: closing the session destroys the exporters, where Ardour 7.3 may abort.
print ("VK-RESULT PASS")
io.stdout:flush ()
close_session ()
