#pragma once
// The sizes the views are drawn with, in one table: the type scale, spacing steps, corner radii and
// symbol sizes, all in points of the design (one point is one device-independent pixel). Paint code names
// a role from here rather than writing a number; a widget kind with several sizes of its own takes them
// as a small style struct whose defaults come from here.

namespace corvane::Metrics {

// Type sizes by role, smallest first.
namespace Type {
inline constexpr double badge = 9;         // counts inside tiny marks
inline constexpr double caption2 = 10;     // secondary captions, version lines
inline constexpr double caption = 10.5;    // key caps, small captions
inline constexpr double footnote = 11;     // status lines, chip captions
inline constexpr double subheadline = 11.5;  // tooltips, card titles in the sidebar
inline constexpr double callout = 12;      // counts, headings of lists
inline constexpr double label = 12.5;      // menu rows, chip labels
inline constexpr double body = 13;         // the body text of controls and fields
inline constexpr double groupTitle = 13.5;  // the name over a group of rows (an account's pages)
inline constexpr double rowTitle = 14;     // sidebar rows
inline constexpr double headline = 15;     // section titles
inline constexpr double title3 = 16;
inline constexpr double sheetTitle = 17;   // the title of a sheet's form
inline constexpr double title2 = 18;       // the palette's field
inline constexpr double title = 20;
inline constexpr double screenTitle = 22;  // the heading of a screen pushed over a dashboard
inline constexpr double largeTitle = 24;   // an agent's name on its dashboard
inline constexpr double pageHeading = 26;  // the settings screen's heading
inline constexpr double display = 34;      // big figures
}  // namespace Type

// Spacing steps between and inside controls.
namespace Space {
inline constexpr double hairline = 2;
inline constexpr double xs = 4;
inline constexpr double s = 6;
inline constexpr double m = 8;
inline constexpr double l = 12;
inline constexpr double xl = 16;
inline constexpr double xxl = 24;
}  // namespace Space

// Corner radii by surface.
namespace Radius {
inline constexpr double tooltip = 5;
inline constexpr double tag = 5;       // one-line tags
inline constexpr double wash = 6;      // the hover wash of a borderless button
inline constexpr double button = 8;
inline constexpr double chip = 9;
inline constexpr double row = 10;
inline constexpr double field = 12;    // a text field of several lines
inline constexpr double menu = 12;
inline constexpr double surface = 14;
inline constexpr double card = 16;
inline constexpr double palette = 18;
}  // namespace Radius

// Symbol sizes.
namespace Icon {
inline constexpr double tag = 9.5;  // inside one-line tags
inline constexpr double mini = 10;
inline constexpr double small = 11;
inline constexpr double compact = 12;  // beside a section's title
inline constexpr double regular = 13;
inline constexpr double medium = 14;
inline constexpr double large = 15;
inline constexpr double xl = 17;
}  // namespace Icon

}  // namespace corvane::Metrics
