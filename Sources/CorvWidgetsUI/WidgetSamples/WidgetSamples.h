#pragma once
// Fixed, realistic sample data for the insight widgets: what previews show before the application has
// written any data, and what the widget diagnostics draw every widget with. Times are relative to the
// `now` given; the year is the same for every time of one day (its random numbers start from one
// seed). Pure; the stored samples are constants.

#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include "Ludrel/Util/Dates.h"

#include <map>
#include <string>
#include <vector>

namespace corvwidgets::WidgetSamples {

const std::map<std::string, WidgetSnapshot::Palette>& palettes();
const WidgetSnapshot::Palette& corv();
// The sample palette of an agent, OpenCode's for an agent without one.
const WidgetSnapshot::Palette& pal(const std::string& agent);
const std::vector<WidgetSnapshot::Project>& projects();
// 7 rows (Sunday first) of 24 hours.
const std::vector<std::vector<int64_t>>& hours();

std::vector<WidgetSnapshot::Tile> tiles(double now);
// Ends today and starts on the Sunday 52 weeks before this week's: 365 to 371 days.
WidgetSnapshot::Year year(double now, const ludrel::Calendar& calendar = ludrel::Calendar::current());
std::vector<WidgetSnapshot::Card> recent(double now);
std::vector<WidgetSnapshot::Page> published(double now);
// The snapshot with every insight list and the application palette replaced by the samples; its
// time, limit cards, working list, today, choices and focus are kept.
WidgetSnapshot filled(WidgetSnapshot snapshot, double now, const ludrel::Calendar& calendar = ludrel::Calendar::current());

}  // namespace corvwidgets::WidgetSamples
