#include "Ludrel/Model/HostedArtifact.h"

#include <algorithm>

#include "Ludrel/Util/FS.h"

namespace ludrel {

void HostedArtifactCollector::call(std::string_view id, const JSONObject& input) {
    std::string action = "publish";
    if (const JSONValue* a = input.find("action"); a && a->string()) action = *a->string();
    if (action != "publish" && action != "delete") return;
    if (input.bool_("asset").value_or(false)) return;

    // A repeated identifier replaces the earlier call and counts as the newest.
    auto same = std::find_if(calls_.begin(), calls_.end(), [&](const auto& c) { return c.first == id; });
    if (same != calls_.end()) calls_.erase(same);
    calls_.emplace_back(std::string(id), input);
    // Forget only the oldest waiting call: dropping them all would lose every page whose result is
    // still to come in a session that publishes in long bursts.
    while (calls_.size() > maxWaitingCalls) calls_.erase(calls_.begin());
}

std::optional<std::string> HostedArtifactCollector::pageFor(const std::string& url) const {
    if (auto it = idsByURL_.find(url); it != idsByURL_.end()) return it->second;
    std::string last = PathName::lastComponent(url);
    if (byID_.count(last)) return last;
    return std::nullopt;
}

const HostedArtifact* HostedArtifactCollector::page(std::string_view key) const {
    auto it = byID_.find(std::string(key));
    return it == byID_.end() ? nullptr : &pages_[it->second];
}

void HostedArtifactCollector::result(std::string_view id, bool isError, const JSONObject* result,
                                     std::optional<double> at) {
    auto waiting = std::find_if(calls_.begin(), calls_.end(), [&](const auto& c) { return c.first == id; });
    if (waiting == calls_.end()) return;
    const JSONObject input = std::move(waiting->second);
    calls_.erase(waiting);
    if (isError) return;

    const JSONValue* action = input.find("action");
    if (action && action->string() && *action->string() == "delete") {
        if (const JSONValue* p = input.find("path"); p && p->isString()) return;
        auto u = input.nonEmpty("url");
        if (!u) return;
        auto key = pageFor(*u);
        if (!key) return;
        pages_[byID_.at(*key)].deleted = true;
        return;
    }

    if (!result) return;
    auto u = result->nonEmpty("url");
    if (!u) return;
    std::string key;
    if (auto known = pageFor(*u)) key = *known;
    else if (auto artifactID = result->nonEmpty("artifact_id")) key = *artifactID;
    else key = *u;

    HostedArtifact* page;
    if (auto it = byID_.find(key); it != byID_.end()) {
        page = &pages_[it->second];
        page->url = *u;
    } else {
        byID_.emplace(key, pages_.size());
        HostedArtifact fresh;
        fresh.id = key;
        fresh.url = *u;
        pages_.push_back(std::move(fresh));
        page = &pages_.back();
    }

    if (auto t = result->nonEmpty("title")) page->title = std::move(t);
    else if (auto ti = input.nonEmpty("title")) page->title = std::move(ti);
    if (auto d = input.nonEmpty("description")) page->summary = std::move(d);
    if (auto p = result->nonEmpty("path")) page->source = std::move(p);
    else if (auto fp = input.nonEmpty("file_path")) page->source = std::move(fp);
    page->deleted = false;
    page->versions.push_back({result->int_("seq"), input.nonEmpty("label"), at});

    idsByURL_.insert_or_assign(*u, key);
    if (auto inputURL = input.nonEmpty("url")) idsByURL_.insert_or_assign(*inputURL, key);
}

std::vector<HostedArtifact> HostedArtifactCollector::build(bool checkDisk) const {
    std::vector<HostedArtifact> out = pages_;
    if (checkDisk) {
        for (auto& page : out) page.sourceMissing = page.source && !FS::exists(*page.source);
    }
    std::stable_sort(out.begin(), out.end(), [](const HostedArtifact& a, const HostedArtifact& b) {
        auto ta = a.lastPublished(), tb = b.lastPublished();
        if (!tb) return ta.has_value();
        return ta && *ta > *tb;
    });
    return out;
}

}  // namespace ludrel
