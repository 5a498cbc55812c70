#pragma once
// Reads of Claude Code's login from the Secret Service (through qtkeychain), on the calling worker
// thread, with a time-out of their own so that a prompt nobody answers never blocks a limits read for
// good. Only reads; nothing is ever written to the store.

#include <string>

#include "Ludrel/Model/ClaudeLogin.h"

namespace corvane::SecretStore {

// The item of `service` under the user's login name, else under no account name. A locked collection
// (access denied without asking) reads as locked, a refused prompt as declined, no answer within
// `timeoutSeconds` as timed out.
ludrel::ClaudeLogin::StoreAnswer read(const std::string& service, double timeoutSeconds = 15);

}  // namespace corvane::SecretStore
