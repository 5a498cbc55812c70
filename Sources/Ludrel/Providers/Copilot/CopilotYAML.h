#pragma once
// The subset of YAML that Copilot's "workspace.yaml" uses: top-level "key: value" lines with plain,
// quoted or block scalars. Nested maps and lists are skipped whole; every value is text.

#include <map>
#include <string>
#include <string_view>

namespace ludrel::CopilotYAML {

// Never fails: lines it does not understand are skipped. A key given twice keeps its last value;
// "~" and "null" read as the empty text.
std::map<std::string, std::string> parse(std::string_view text);

}  // namespace ludrel::CopilotYAML
