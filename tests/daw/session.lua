-- Drives Ardour headless, inside its Lua session tool:
--
--   ardour7-lua session.lua render FOLDER FORMAT PLUGIN ID=VALUE...
--   ardour7-lua session.lua recall FOLDER FORMAT PLUGIN ID=VALUE...
--   ardour7-lua session.lua preset FOLDER FORMAT PLUGIN NAME ID=VALUE...
--
-- FORMAT is vst3 or lv2; PLUGIN is the VST3 bundle's path or the LV2 URI.
--
-- render creates a session at 48 kHz, bounces the test passage onto a track, inserts Volmira on
-- it, sets the parameters through Ardour's plug-in controls, checks the latency Ardour sees and
-- bounces the track with its processing; then it saves the session.
-- recall opens that session again, checks that the parameters (as far as Ardour shows them) and
-- the latency came back and bounces the track once more.
-- preset creates a session in the same way, inserts Volmira and finds the factory preset NAME in
-- Ardour's preset list; where Ardour can load it, it loads it, checks the parameters (the values
-- are the preset's, as far as Ardour shows them) and the latency, and bounces the track.
--
-- Each bounce is announced on a line "@NAME LEFT RIGHT" with the paths of its two files. Any
-- failed check raises an error, which makes ardour7-lua exit with code 1.

local sampleRate = 48000
local sessionName = "volmira"
local trackName = "Volmira"

-- The passage lasts nine seconds; the bounce takes half a second more, so that the end of the
-- passage comes out of the look-ahead delay.
local bounceLength = 9.5 * sampleRate

-- How Ardour names each parameter: a VST3 control by the parameter's title, an LV2 property by its
-- URI, which ends in the parameter's ID. A VST3 host sees normalised values, so the real range is
-- needed to convert. The lookahead comes last: once Ardour sees the latency it implies, the
-- plug-in has received every change set before it.
local parameters = {
	{ id = "sensitivity",  title = "Sensitivity",        min = 1,   max = 10 },
	{ id = "inputGain",    title = "Input Gain (dB)",    min = -18, max = 0 },
	{ id = "outputVolume", title = "Output Volume (dB)", min = -24, max = 12 },
	{ id = "lookahead",    title = "Lookahead (ms)",     min = 5,   max = 10 },
}

local parameterById = {}
for _, parameter in ipairs (parameters) do
	parameterById[parameter.id] = parameter
end

local formats = {
	vst3 = {
		type = ARDOUR.PluginType.VST3,
		matches = function (control, id) return control:name () == parameterById[id].title end,
		range = function (id) return 0, 1 end,
		recallsControls = true,
		-- Ardour 7.3 hangs as it loads a VST3 preset file into a JUCE plug-in: the controller asks
		-- for its parameters to be read again (restartComponent) while Ardour holds the lock that
		-- answering takes. It lists the preset all the same.
		loadsPresets = false,
		toControl = function (id, value)
			local p = parameterById[id]
			return (value - p.min) / (p.max - p.min)
		end,
	},
	lv2 = {
		type = ARDOUR.PluginType.LV2,
		matches = function (control, id)
			local suffix = ":" .. id
			return control:name ():sub (-#suffix) == suffix
		end,
		range = function (id) return parameterById[id].min, parameterById[id].max end,
		-- Ardour 7.3 saves no value for an LV2 property control and does not update it from the
		-- plug-in, so after reopening it reads 0: the plug-in's own state carries the values, and
		-- the latency and the recalled bounce show whether they came back.
		recallsControls = false,
		loadsPresets = true,
		toControl = function (id, value) return value end,
	},
}

local function check (condition, ...)
	if not condition then
		error (string.format (...), 0)
	end
end

local function parseArguments ()
	local mode, folder, formatName, plugin = arg[1], arg[2], arg[3], arg[4]
	check (mode == "render" or mode == "recall" or mode == "preset", "the mode must be render, recall or preset, not %s", tostring (mode))
	check (folder and formats[formatName] and plugin, "usage: session.lua render|recall FOLDER vst3|lv2 PLUGIN ID=VALUE... or preset FOLDER vst3|lv2 PLUGIN NAME ID=VALUE...")

	local first, presetName = 5, nil
	if mode == "preset" then
		presetName, first = arg[5], 6
		check (presetName, "no preset name")
	end

	local values = {}
	for i = first, #arg do
		local id, value = arg[i]:match ("^(%w+)=(.+)$")
		check (id and parameterById[id] and tonumber (value), "not a parameter setting: %s", arg[i])
		values[id] = tonumber (value)
	end
	for _, parameter in ipairs (parameters) do
		check (values[parameter.id], "no value for the parameter %s", parameter.id)
	end
	return mode, folder, formats[formatName], plugin, values, presetName
end

-- Parameter changes, and the latency they imply, reach Ardour in later process cycles; on a busy
-- machine that can take a while.
local function eventually (condition)
	for _ = 1, 200 do
		if condition () then
			return true
		end
		sleep (0.05)
	end
	return condition ()
end

-- A VST3 plug-in is created from Ardour's list, where the bundle's path tells the copy under test
-- from any other; an LV2 plug-in by its URI.
local function createPlugin (format, plugin)
	local id = plugin
	if format.type == ARDOUR.PluginType.VST3 then
		id = nil
		for info in ARDOUR.LuaAPI.list_plugins ():iter () do
			if info.type == format.type and info.path:sub (1, #plugin) == plugin then
				id = info.unique_id
			end
		end
		check (id, "Ardour does not list the VST3 plug-in at %s", plugin)
	end
	local processor = ARDOUR.LuaAPI.new_plugin (Session, id, format.type, "")
	check (not processor:isnil (), "Ardour cannot create the plug-in %s", plugin)
	return processor
end

local function findControl (processor, format, id)
	local automatable = processor:to_automatable ()
	for parameter in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (parameter, false)
		if format.matches (control, id) then
			return control
		end
	end
	error ("Ardour shows no control for the parameter " .. id, 0)
end

local function setParameters (processor, format, values)
	for _, parameter in ipairs (parameters) do
		local id, value = parameter.id, values[parameter.id]
		local control = findControl (processor, format, id)
		local lower, upper = format.range (id)
		check (control:lower () == lower and control:upper () == upper,
		       "%s: Ardour sees the range %g..%g, expected %g..%g", id, control:lower (), control:upper (), lower, upper)
		control:set_value (format.toControl (id, value), PBD.GroupControlDisposition.NoGroup)
	end
end

local function checkParameters (processor, format, values)
	for id, value in pairs (values) do
		local control = findControl (processor, format, id)
		local lower, upper = format.range (id)
		local expected = format.toControl (id, value)
		local function holds () return math.abs (control:get_value () - expected) <= 1e-6 * (upper - lower) end
		check (eventually (holds), "%s: Ardour holds %.9g, expected %.9g", id, control:get_value (), expected)
	end
end

-- The effective latency is the one Ardour compensates: the plug-in's own unless a user overrides it.
local function checkLatency (processor, values)
	local expected = math.floor (values.lookahead * 0.001 * sampleRate)
	local latent = processor:to_latent ()
	check (eventually (function () return latent:effective_latency () == expected end),
	       "Ardour compensates a latency of %d samples, expected %d", latent:effective_latency (), expected)
end

local function announce (name, region)
	local channels = region:to_audioregion ():n_channels ()
	check (channels == 2, "the bounce %s has %d channels, expected 2", name, channels)
	print (string.format ("@%s %s %s", name, region:source (0):to_filesource ():path (),
	                      region:source (1):to_filesource ():path ()))
end

-- Bounces the track through its processing up to and including the plug-in. Ardour skips the
-- latency it knows of, so the result lines up with the passage.
local function bounceThrough (track, processor, name)
	local region = track:bounce_range (0, bounceLength, ARDOUR.InterThreadInfo (), processor, true, name, false)
	check (not region:isnil (), "Ardour could not bounce %s", name)
	announce (name, region)
end

local function newStereoTrack (name)
	local tracks = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
	                                        ARDOUR.TrackMode.Normal, true)
	check (tracks:size () == 1, "Ardour could not add the track %s", name)
	return tracks:front ()
end

-- The generator's track stays inactive, so the engine does not run the generator before the
-- bounce and the passage starts at the session's start.
local function bouncePassage ()
	local track = newStereoTrack ("Passage")
	track:set_active (false, nil)
	local generator = ARDOUR.LuaAPI.new_luaproc (Session, "Volmira Test Passage")
	check (not generator:isnil (), "Ardour cannot find the passage generator script")
	track:add_processor_by_index (generator, 0, nil, true)

	local region = track:bounce_range (0, bounceLength, ARDOUR.InterThreadInfo (), generator, true, "passage", false)
	check (not region:isnil (), "Ardour could not bounce the passage")
	announce ("passage", region)
	return region
end

local function render (folder, format, plugin, values)
	check (create_session (folder, sessionName, sampleRate), "Ardour could not create a session in %s", folder)

	local passage = bouncePassage ()
	local track = newStereoTrack (trackName)
	track:playlist ():add_region (passage, Temporal.timepos_t (0), 1, false, 0, 0, false)

	local processor = createPlugin (format, plugin)
	check (track:add_processor_by_index (processor, 0, nil, true) == 0, "Ardour could not insert the plug-in")
	setParameters (processor, format, values)
	checkParameters (processor, format, values)
	checkLatency (processor, values)

	bounceThrough (track, processor, "bounce")
	check (Session:save_state ("", false, false, false, false, false) == 0, "Ardour could not save the session")
	close_session ()
end

local function recall (folder, format, values)
	check (load_session (folder, sessionName), "Ardour could not open the session in %s", folder)

	local track = Session:route_by_name (trackName)
	check (not track:isnil (), "the session has no track %s", trackName)
	local processor = track:nth_plugin (0)
	check (not processor:isnil () and processor:name () == "Volmira", "the track lost its Volmira insert")
	if format.recallsControls then
		checkParameters (processor, format, values)
	end
	checkLatency (processor, values)

	bounceThrough (track:to_track (), processor, "recalled")
	close_session ()
end

-- Ardour lists a plug-in's presets by their labels: an LV2 preset's rdfs:label, a VST3 preset
-- file's name.
local function preset (folder, format, plugin, name, values)
	check (create_session (folder, sessionName, sampleRate), "Ardour could not create a session in %s", folder)

	local passage = bouncePassage ()
	local track = newStereoTrack (trackName)
	track:playlist ():add_region (passage, Temporal.timepos_t (0), 1, false, 0, 0, false)

	local processor = createPlugin (format, plugin)
	check (track:add_processor_by_index (processor, 0, nil, true) == 0, "Ardour could not insert the plug-in")
	local insert = processor:to_insert ():plugin (0)
	local record = insert:preset_by_label (name)
	check (record, "Ardour lists no preset %s", name)
	print (string.format ("@listed %s", name))

	if format.loadsPresets then
		check (insert:load_preset (record), "Ardour could not load the preset %s", name)
		if format.recallsControls then
			checkParameters (processor, format, values)
		end
		checkLatency (processor, values)
		bounceThrough (track, processor, "preset")
	end
	close_session ()
end

local mode, folder, format, plugin, values, presetName = parseArguments ()
if mode == "render" then
	render (folder, format, plugin, values)
elseif mode == "recall" then
	recall (folder, format, values)
else
	preset (folder, format, plugin, presetName, values)
end
