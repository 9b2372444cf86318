// `pack inspect FILE.qor --levels`: every whole sound of the pack decoded again and measured
// as the player will play it: loudness (EBU R 128), true and sample peak, the share of samples
// at the 8-bit limits (-128 and 127: clipped, or close to it) and the noise floor.
#pragma once

#include "pack/byte_source.h"
#include "pack/pack_reader.h"

#include <nlohmann/json.hpp>

#include <span>
#include <vector>

namespace qorlum::builder {

// Adds "levels" to each entry of `items` (the survey's items, in order) whose sound is whole.
// False when the source cannot be read where the survey found a sound.
bool add_item_levels(byte_source& in, std::span<const surveyed_item> surveyed,
                     nlohmann::json& items);

} // namespace qorlum::builder
