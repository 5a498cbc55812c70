#pragma once
// Times held in loose JSON values: the bridge from a JSONValue to the date reader.

#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::DateParse {

// A loose JSON value as the date reader takes it (absent, null, lists and objects as monostate).
Value value(const JSONValue* v);

}  // namespace ludrel::DateParse
