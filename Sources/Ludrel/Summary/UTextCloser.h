#pragma once
// Closes an ICU text wrapper when its owner goes (the deleter of a std::unique_ptr<UText, UTextCloser>).

#include <unicode/utext.h>

namespace ludrel {

struct UTextCloser {
    void operator()(UText* t) const { utext_close(t); }
};

}  // namespace ludrel
