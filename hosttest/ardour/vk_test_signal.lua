ardour {
	["type"]    = "dsp",
	name        = "VK Test Signal",
	category    = "Utility",
	license     = "GPL-3.0-or-later",
	author      = "Vorn Ketra tests",
	description = [[Stereo test signal for the host tests: a harmonic tone with vibrato plus
noise, computed from the transport position, so two renders of the same range get the same
input. Silent while the transport stands.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (rate)
	sr = rate
end

-- Noise from the sample position alone: the same position always gives the same value.
local function noise (p, salt)
	local h = ((p + salt) * 2654435761) % 4294967296
	h = (h ~ (h >> 13)) * 1274126177 % 4294967296
	return h / 4294967296 - 0.5
end

function dsp_run (ins, outs, n_samples)
	local l = outs[1]:array ()
	local r = outs[2]:array ()
	if not Session:transport_rolling () then
		for i = 1, n_samples do l[i] = 0; r[i] = 0 end
		return
	end
	local start = Session:transport_sample ()
	for i = 1, n_samples do
		local p = start + i - 1
		local t = p / sr
		local f = 220 * (1 + 0.01 * math.sin (2 * math.pi * 5 * t))
		local phase = 2 * math.pi * f * t
		local tone = 0.3 * math.sin (phase) + 0.15 * math.sin (2 * phase) + 0.07 * math.sin (3 * phase)
		l[i] = tone + 0.05 * noise (p, 0)
		r[i] = 0.8 * tone + 0.05 * noise (p, 7919)
	end
end
