#include "Corvane/Store/QtHttpClient.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "Corvane/Store/HttpModule.h"
#include "Ludrel/Model/LimitsFailure.h"

namespace corvane {

namespace {

constexpr const char* moduleFile = "libtovarin-network.so";

struct Loaded {
    QtHttpClient::Module module;
    TovarinHttpSend send = nullptr;
};

std::string executableFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string path(buffer, size_t(n));
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Beside the executable (the build folder, or an installed program's folder), then the folder the
// module was built in (the tests' executables live elsewhere), then the loader's own search.
Loaded open() {
    std::vector<std::string> candidates;
    if (const std::string folder = executableFolder(); !folder.empty()) candidates.push_back(folder + "/" + moduleFile);
#ifdef TOVARIN_NETWORK_MODULE_DIR
    candidates.push_back(std::string(TOVARIN_NETWORK_MODULE_DIR) + "/" + moduleFile);
#endif
    candidates.push_back(moduleFile);
    Loaded out;
    std::string last = "not found";
    for (const auto& candidate : candidates) {
        if (candidate.find('/') != std::string::npos && ::access(candidate.c_str(), R_OK) != 0) continue;
        void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            if (const char* e = ::dlerror()) last = e;
            continue;
        }
        const auto* version = static_cast<const int*>(::dlsym(handle, tovarinHttpVersionSymbol));
        auto send = reinterpret_cast<TovarinHttpSend>(::dlsym(handle, tovarinHttpSendSymbol));
        if (!version || *version != tovarinHttpModuleVersion || !send) {
            last = candidate + " is of another version";
            ::dlclose(handle);
            continue;
        }
        out.module.path = candidate;
        out.send = send;
        return out;
    }
    out.module.problem = std::string("the network module ") + moduleFile + " could not be opened (" + last + ")";
    return out;
}

const Loaded& loaded() {
    static const Loaded once = open();
    return once;
}

TovarinHttpText text(const std::string& s) { return {s.data(), s.size()}; }

struct Collected {
    HttpResponse response;
    std::string failure;
};

}  // namespace

const QtHttpClient::Module& QtHttpClient::module() { return loaded().module; }

HttpResponse QtHttpClient::send(const HttpRequest& request) {
    const Loaded& m = loaded();
    if (!m.send) throw ludrel::TransportError("no request sent: " + m.module.problem);
    std::vector<TovarinHttpHeader> headers;
    headers.reserve(request.headers.size());
    for (const auto& [name, value] : request.headers) headers.push_back({text(name), text(value)});
    const TovarinHttpRequest r{text(request.method), text(request.url), headers.data(), headers.size(),
                               text(request.body), idle_, total_, maxBody_};
    Collected collected;
    TovarinHttpAnswer answer{};
    answer.context = &collected;
    answer.body = [](void* c, TovarinHttpText t) { static_cast<Collected*>(c)->response.body.assign(t.data, t.size); };
    answer.retryAfter = [](void* c, TovarinHttpText t) {
        static_cast<Collected*>(c)->response.retryAfter = std::string(t.data, t.size);
    };
    answer.fail = [](void* c, TovarinHttpText t) { static_cast<Collected*>(c)->failure.assign(t.data, t.size); };
    if (m.send(&r, &answer) == 0) throw ludrel::TransportError(collected.failure);
    collected.response.status = answer.status;
    return std::move(collected.response);
}

}  // namespace corvane
