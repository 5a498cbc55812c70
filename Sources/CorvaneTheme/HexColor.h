#pragma once
// Colours written as hex text, the way palettes, account colours and live states carry them.
//
// Deliberately not QColor(QString): "#FFF" must read as the number 0xFFF (RRGGBB of it, a blue), eight
// characters are RRGGBBAA (Qt reads AARRGGBB), and text without a leading hex digit is black, never an
// invalid colour. Every theme colour in the app goes through this one rule.

#include <QColor>
#include <string_view>

namespace corvane {

// Trims whitespace and newlines, drops one leading "#", reads the longest run of hex digits (after an
// optional 0x; none reads as 0; more than 64 bits saturate) and takes the character count of the text
// after the "#": exactly 8 gives RRGGBBAA, any other length RRGGBB from the low 24 bits, alpha 1.
// Never fails: the result is always a valid sRGB colour.
QColor hexColor(std::string_view text);

}  // namespace corvane
