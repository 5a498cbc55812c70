#pragma once
// The result of deleting sessions, and the toast that reports it.

#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/CoreModel.h"

namespace corvane {

struct DeleteOutcome {
    int moved = 0;
    int skipped = 0;
    ludrel::SessionList unsupported;  // shared with the store
    std::vector<std::string> errors;

    struct Toast {
        std::string message;
        ToastKind kind;
    };
    std::optional<Toast> toast() const;
};

}  // namespace corvane
