#include "Ludrel/Providers/Cline/ClineRender.h"

namespace ludrel::ClineRender {

std::optional<TranscriptImage> image(std::string_view url, std::string id) {
    if (!url.starts_with("data:")) return std::nullopt;
    const size_t comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view header = url.substr(5, comma - 5);
    header = header.substr(0, header.find(';'));
    TranscriptImage img;
    img.id = std::move(id);
    img.mediaType = header.empty() ? "image/png" : std::string(header);
    img.base64 = std::string(url.substr(comma + 1));
    return img;
}

}  // namespace ludrel::ClineRender
