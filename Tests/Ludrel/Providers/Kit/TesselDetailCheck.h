#pragma once
// Checks that a reader's summary-detail events carry all that TesselSummaryBuilder reads, the same
// as its full-detail events, and none of the texts a summary does without.

#include <gtest/gtest.h>

#include <vector>

#include "Ludrel/Providers/Kit/TesselEvent.h"

namespace ludrel::testing {

inline void expectSummaryDetail(const std::vector<TesselEvent>& full, const std::vector<TesselEvent>& summary) {
    ASSERT_EQ(full.size(), summary.size());
    for (size_t i = 0; i < full.size(); ++i) {
        SCOPED_TRACE(i);
        const TesselEvent& f = full[i];
        const TesselEvent& s = summary[i];
        EXPECT_EQ(f.kind, s.kind);
        EXPECT_EQ(f.text, s.text);
        EXPECT_EQ(f.at, s.at);
        EXPECT_EQ(f.model, s.model);
        EXPECT_EQ(f.tokens, s.tokens);
        EXPECT_EQ(f.images, s.images);
        EXPECT_EQ(f.injected, s.injected);
        EXPECT_EQ(f.toolName, s.toolName);
        EXPECT_EQ(f.toolStatus, s.toolStatus);
        const auto fo = f.fileOps(), so = s.fileOps();
        ASSERT_EQ(fo.size(), so.size());
        for (size_t k = 0; k < fo.size(); ++k) {
            EXPECT_EQ(fo[k]->op, so[k]->op);
            EXPECT_EQ(fo[k]->path, so[k]->path);
            EXPECT_FALSE(so[k]->content || so[k]->diff || !so[k]->hunks.empty());
        }
        EXPECT_FALSE(s.toolInput || s.toolResult || !s.toolArgs.empty());
    }
}

}  // namespace ludrel::testing
