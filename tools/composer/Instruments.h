#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Module.h"

// The instruments of the score, synthesised in code: no sound comes from a recording.
namespace composer {

enum class Voice { Pluck, Pulse, Pad, Chip, Bell, Kick, Snare, Hat };

std::optional<Voice> voiceNamed(std::string_view name);

// The note at which the voice sounds as designed: the pitch of a drum, and a C for the tonal voices.
int homeNote(Voice voice);

ModSample synthesise(Voice voice, const std::string& name, int volume);

}  // namespace composer
