// The RUN TIME DEFAULTS screen: every setting of the configuration block on its own row,
// changed in memory with Enter until F9 or F10 leads back to the main menu.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_block.h"

namespace ptm {

// Runs the screen on `block` until F9 or F10; changes stay in the block, nothing is written.
void defaults_editor(ConfigBlock& block);
// Draws item `index` (0 to 20) on its row: the label in `attribute`, the value in attribute 7.
void render_item(const ConfigBlock& block, int index, std::uint8_t attribute);
// Carries out Enter on item `index` (0 to 20): cycles, toggles or flips its value, or edits it.
void act_on_item(ConfigBlock& block, int index);

} // namespace ptm
