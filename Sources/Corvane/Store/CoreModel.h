#pragma once
// The core library's records the application's state is made of, in one include. The application
// builds with QT_NO_KEYWORDS (Q_SIGNALS, Q_SLOTS, Q_EMIT), so the core's own names such as an activity
// record's `slots` stay untouched by Qt's macros whatever header comes first.

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Model/Activity.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/Limits.h"
#include "Ludrel/Model/SessionParts.h"
#include "Ludrel/Model/SessionList.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Index/FileWatcher.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Util/Text.h"
