#pragma once
// The boundary between the application and its network module (libtovarin-network.so), which holds
// everything that needs Qt's network library: the application starts without loading that library
// and the Kerberos, proxy and compression libraries it brings, and opens the module when the first
// request is sent (`QtHttpClient`). Plain C, so the two sides share nothing but these declarations.
//
// `tovarin_http_send` sends one request and waits for its answer on the calling thread. It returns 1
// when an answer came, with `status` set and the body and Retry-After header handed to the answer's
// callbacks, and 0 when none came, with a sentence for the user through `fail`. The callbacks run on
// the calling thread before the function returns; every pointer is valid only during the call.

#include <stddef.h>
#include <stdint.h>

extern "C" {

struct TovarinHttpText {
    const char* data;
    size_t size;
};

struct TovarinHttpHeader {
    TovarinHttpText name;
    TovarinHttpText value;
};

struct TovarinHttpRequest {
    TovarinHttpText method;
    TovarinHttpText url;
    const TovarinHttpHeader* headers;
    size_t headerCount;
    TovarinHttpText body;
    double idleSeconds;
    double totalSeconds;
    int64_t maxBodyBytes;
};

struct TovarinHttpAnswer {
    void* context;
    int status;
    void (*body)(void* context, TovarinHttpText text);
    void (*retryAfter)(void* context, TovarinHttpText text);
    void (*fail)(void* context, TovarinHttpText sentence);
};

// The module's one entry point, looked up by this name; `tovarinHttpModuleVersion` names the layout
// of the structs above, and a module of another version is not used.
using TovarinHttpSend = int (*)(const TovarinHttpRequest* request, TovarinHttpAnswer* answer);
inline constexpr const char* tovarinHttpSendSymbol = "tovarin_http_send";
inline constexpr const char* tovarinHttpVersionSymbol = "tovarin_http_module_version";
inline constexpr int tovarinHttpModuleVersion = 1;

}  // extern "C"
