ardour {
	["type"]    = "dsp",
	name        = "Volmira Test Passage",
	category    = "Utility",
	license     = "MIT",
	author      = "Quillory",
	description = [[Writes the passage the DAW test bounces: six seconds of silence, then a quiet tone that Volmira raises, then a loud one that it leaves alone, then silence. The right channel differs from the left, so swapped channels show.]]
}

-- The silence comes first so that the detector and the boost are at rest when the tones start,
-- whatever the plug-in processed before: Ardour runs it from the moment it is inserted, our own
-- host from a fresh start.
local segments = {
	{ from = 0.0, to = 6.0, level = 0.0 },
	{ from = 6.0, to = 7.5, level = 0.03 },
	{ from = 7.5, to = 9.0, level = 0.5 },
}

local rate = 48000
local position = 0

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (sampleRate)
	rate = sampleRate
end

local function levelAt (seconds)
	for _, segment in ipairs (segments) do
		if seconds >= segment.from and seconds < segment.to then
			return segment.level
		end
	end
	return 0
end

-- Counts samples from its first run, so the track that holds it is kept inactive until the bounce.
function dsp_run (ins, outs, n_samples)
	local left, right = {}, {}
	for i = 1, n_samples do
		local seconds = position / rate
		local level = levelAt (seconds)
		left[i] = level * math.sin (2 * math.pi * 440 * seconds)
		right[i] = 0.6 * level * math.sin (2 * math.pi * 660 * seconds)
		position = position + 1
	end
	outs[1]:set_table (left, n_samples)
	outs[2]:set_table (right, n_samples)
end
