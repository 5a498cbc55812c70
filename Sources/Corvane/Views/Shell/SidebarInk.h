#pragma once
// Colours and names the sidebar's row, pill, footer and list share.

#include <QColor>
#include <QString>

#include "Corvane/Store/CoreModel.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/StatusInk.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"

namespace corvane::SidebarInk {

inline QColor green() { return StatusInk::running(); }

// Captions, counts and the footer's status line.
inline QColor secondary(Appearance a) { return alpha(primaryColor(a), 0.55); }

inline QString agentName(ludrel::AgentID id) {
    if (const auto* p = ludrel::ProviderRegistry::provider(id)) return QString::fromStdString(p->descriptor().name);
    return QString::fromUtf8(ludrel::rawValue(id).data(), int(ludrel::rawValue(id).size()));
}

}  // namespace corvane::SidebarInk
