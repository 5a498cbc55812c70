#pragma once
// The file paths VS Code writes as URIs: a "file://" URI (host dropped, percent-decoded) or an
// absolute path as a text, and the URI objects of its chat documents ({"scheme", "path", "fsPath",
// "external"}).

#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::CopilotSupport {

// A trimmed text beginning with "/" as it stands (no decoding); a "file://" URI as the path after
// its host, percent-decoded (undecoded when an escape is broken); none for anything else, and for a
// URI whose host has no path after it.
std::optional<std::string> pathFromFileURI(std::optional<std::string_view> uri);
// A text through pathFromFileURI; an object by its "scheme": "file" or none gives "fsPath", else
// "path", else the "external" URI; "vscode-userdata" gives "path"; any other scheme none.
std::optional<std::string> pathFromURI(const JSONValue* value);
// The same for a view of the value (absent: none).
std::optional<std::string> pathFromURI(const JSONView& value);

}  // namespace ludrel::CopilotSupport
