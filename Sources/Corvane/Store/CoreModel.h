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
#include "Index/ProcessProbe.h"
#include "Model/Activity.h"
#include "Model/AgentID.h"
#include "Model/Limits.h"
#include "Model/SessionParts.h"
#include "Model/SessionSummary.h"
#include "Model/Transcript.h"
#include "Model/Usage.h"
#include "Providers/AgentProvider.h"
#include "Providers/ProviderRegistry.h"
#include "Index/SessionIndex.h"
#include "Index/FileWatcher.h"
#include "Index/LiveHeuristics.h"
#include "Util/Text.h"
#pragma pop_macro("emit")
#pragma pop_macro("signals")
#pragma pop_macro("slots")
