// The readers of the client's formats, one entry for each row of the fuzz driver's table.
#pragma once

#include <cstdint>
#include <span>

void readServiceReply(std::span<const std::uint8_t> input);
void readPipeRequest(std::span<const std::uint8_t> input);
void readGameMapping(std::span<const std::uint8_t> input);
void readBencode(std::span<const std::uint8_t> input);
void readManifest(std::span<const std::uint8_t> input);
void readPicture(std::span<const std::uint8_t> input);
void readMp3(std::span<const std::uint8_t> input);
void readFirefoxProfile(std::span<const std::uint8_t> input);
void prepareFirefoxProfile();
void readIrcLines(std::span<const std::uint8_t> input);
void prepareIrc();
void readHtml(std::span<const std::uint8_t> input);
void readCss(std::span<const std::uint8_t> input);
void prepareHtml();
