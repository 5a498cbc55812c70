#pragma once
// Times held in loose JSON values: the bridge from a JSONValue to the date reader.

#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::DateParse {

// A loose JSON value as the date reader takes it (absent, null, lists and objects as monostate).
Value value(const JSONValue* v);
// The same for a view; a text points into the view's document.
Value value(const JSONView& v);

}  // namespace ludrel::DateParse
