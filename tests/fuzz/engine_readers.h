// The readers of the game engine's and the launcher's formats, one entry for each row of the fuzz driver's table.
#pragma once

#include <cstdint>
#include <span>

void prepareEngine();
void readBlkText(std::span<const std::uint8_t> input);
void readBlkBinary(std::span<const std::uint8_t> input);
void readAddonDescription(std::span<const std::uint8_t> input);
void readCsv(std::span<const std::uint8_t> input);
void prepareLauncherFiles();
void readZip(std::span<const std::uint8_t> input);
void readWav(std::span<const std::uint8_t> input);
