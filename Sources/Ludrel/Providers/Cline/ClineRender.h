#pragma once
// What the Cline-family readers and Continue share to show a session: an image the agent kept inline.

#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Model/Transcript.h"

namespace ludrel::ClineRender {

// A data URL ("data:<media type>[;…],<base64>") as an image with that media type ("image/png" when
// the URL names none) and its base64 text; none for any other text (a web address included).
std::optional<TranscriptImage> image(std::string_view url, std::string id);

}  // namespace ludrel::ClineRender
