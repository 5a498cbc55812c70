#pragma once
// A value the fast parser holds, as a loose tree: for the JSON files that share the parser's types
// (a view's copy is made from its element directly rather than from its text printed and read again).

#include <simdjson.h>

#include "Ludrel/Util/JSON.h"

namespace ludrel::JSONElement {

// The value as JSONText::parse gives it for the element's text.
JSONValue loose(simdjson::dom::element element);

}  // namespace ludrel::JSONElement
