#pragma once
// The core library's records, included so that Qt's keyword macros cannot reach them: the core
// names a member `slots` (activity slots), which Qt's `slots` macro would erase wherever a Qt header
// came first. Application headers include core headers through this file.

#pragma push_macro("slots")
#pragma push_macro("signals")
#pragma push_macro("emit")
#undef slots
#undef signals
#undef emit
#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Model/Activity.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/Limits.h"
#include "Ludrel/Model/SessionParts.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Index/FileWatcher.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Util/Text.h"
#pragma pop_macro("emit")
#pragma pop_macro("signals")
#pragma pop_macro("slots")
