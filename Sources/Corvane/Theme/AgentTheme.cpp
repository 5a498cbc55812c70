/*
 * Turns a text table of light and dark palettes plus a table of identities into one immutable
 * theme object per entry, and finds the theme that applies to an agent or a widget. The first
 * lookup builds a registry: palette lines are parsed into specs by id, each identity is joined to
 * its pair of specs, and the theme constructor turns these into adaptive colours. Later lookups
 * hand out references and pointers into that registry, which keeps ownership. Widgets carry an
 * optional override in a dynamic property, and a widget without one takes the nearest ancestor's,
 * ending at the app's own theme.
 */
#include "Corvane/Theme/AgentTheme.h"

#include "Corvane/Theme/HexColor.h"

#include <QWidget>
#include <algorithm>
#include <memory>
#include <sstream>
#include <unordered_map>

namespace corvane {

using ludrel::AgentID;

// Appends the two digits only to a seven-character "#RRGGBB": "#FFFFFF" with "B0" gives
// "#FFFFFFB0". A string of another length, such as one already carrying alpha or an empty one,
// comes back unchanged, so alpha is not added twice.
std::string withAlpha(const std::string& hex, const char* alphaDigits) {
    return hex.size() == 7 ? hex + alphaDigits : hex;
}

// The two specs are moved into members first and each colour is then derived from them, so the
// finished theme keeps both the source strings and the resolved pairs.
AgentTheme::AgentTheme(std::string id_, FontDesign font, std::string glyph_, Backdrop backdrop_, PaletteSpec L,
                       PaletteSpec D)
    : id(std::move(id_)), displayFont(font), glyph(std::move(glyph_)), backdrop(backdrop_),
      lightSpec(std::move(L)), darkSpec(std::move(D)) {
    // These names refer to the members, not to the parameters L and D, which were moved from in
    // the initialiser list and no longer hold the palette.
    const PaletteSpec& l = lightSpec;
    const PaletteSpec& d = darkSpec;
    // Each pair is passed light first, dark second; the choice between them is made later, when a
    // colour is asked for a given appearance.
    bg = adaptiveColor(l.bg, d.bg);
    // The three layers above the background are translucent, with separate strengths per
    // appearance: B0 is 176 of 255, about 69 %, in light, while 7A is 122 of 255, about 48 %, in
    // dark. The background itself gets no alpha here.
    surface = adaptiveColor(withAlpha(l.surface, "B0"), withAlpha(d.surface, "7A"));
    elevated = adaptiveColor(withAlpha(l.elevated, "DC"), withAlpha(d.elevated, "A6"));
    inset = adaptiveColor(withAlpha(l.inset, "A8"), withAlpha(d.inset, "A0"));
    border = adaptiveColor(l.border, d.border);
    borderStrong = adaptiveColor(l.borderStrong, d.borderStrong);
    text = adaptiveColor(l.text, d.text);
    text2 = adaptiveColor(l.text2, d.text2);
    muted = adaptiveColor(l.muted, d.muted);
    accent = adaptiveColor(l.accent, d.accent);
    accent2 = adaptiveColor(l.accent2, d.accent2);
    onAccent = adaptiveColor(l.onAccent, d.onAccent);
    success = adaptiveColor(l.success, d.success);
    warning = adaptiveColor(l.warning, d.warning);
    danger = adaptiveColor(l.danger, d.danger);
    // A theme with a gradient on one side only is outside the data model; the side that has stops then
    // pairs with the other side's accent so nothing indexes an empty list.
    size_t n = std::max(l.gradient.size(), d.gradient.size());
    // The longer side sets the number of stops, and the shorter one repeats its last. With three
    // light stops and two dark ones, i = 2 pairs the third light stop with the second dark one.
    // When both sides are empty the loop does not run and the theme has no gradient colours.
    for (size_t i = 0; i < n; ++i) {
        const std::string& ls = l.gradient.empty() ? l.accent : l.gradient[std::min(i, l.gradient.size() - 1)];
        const std::string& ds = d.gradient.empty() ? d.accent : d.gradient[std::min(i, d.gradient.size() - 1)];
        gradientColors.push_back(adaptiveColor(ls, ds));
    }
    // Chart colours begin with the gradient stops, so the position of the four role colours
    // depends on how many stops there are: with three stops, accent2 is at index 3 and the list
    // has seven entries.
    chart = gradientColors;
    chart.push_back(accent2);
    chart.push_back(success);
    chart.push_back(warning);
    chart.push_back(muted);
    std::string b = d.accent;
    // A white or near-white dark accent carries no recognisable hue, so the first dark gradient
    // stop stands in: codex has ECECF1 and gets 34D399. The match is exact and upper case, so
    // cursor's EDEDED is kept. The result is one fixed colour for both appearances.
    if ((b == "#FFFFFF" || b == "#ECECF1") && !d.gradient.empty()) b = d.gradient[0];
    brand = hexColor(b);
}

// Runs diagonally across the given rectangle, in that rectangle's coordinates. The colours are
// resolved for one appearance, so a caller must build a new gradient after a change of appearance
// or of geometry.
QLinearGradient AgentTheme::gradient(const QRectF& rect, Appearance appearance) const {
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    size_t n = gradientColors.size();
    // Stops are spread evenly: three land at 0, 0.5 and 1. A single stop is placed at 0
    // explicitly, because the general formula would divide zero by zero.
    for (size_t i = 0; i < n; ++i)
        g.setColorAt(n == 1 ? 0.0 : double(i) / double(n - 1), gradientColors[i].in(appearance));
    return g;
}

namespace {

// One line per theme and appearance: the fifteen role colours, then the gradient stops after the slash.
constexpr const char* kPalettes = R"(
corvane light: F4F5F7 FFFFFF FFFFFF EEF0F3 E1E4E9 CDD2DA 111318 3C414B 6B7280 4F46E5 0EA5E9 FFFFFF 15803D B45309 DC2626 / 6366F1 0EA5E9 10B981
corvane dark: 0C0D10 15171C 1C1F26 0A0B0E 262A33 343945 F2F4F8 C3C8D2 8A919E 8B8CFF 38BDF8 0C0D10 34D399 FBBF24 F87171 / 8B8CFF 38BDF8 34D399
claude light: F5F4EE FDFCF9 FFFFFF F0EEE6 E6E2D8 D6D1C4 1F1E1D 52514C 6E6C66 C96442 9A6B1E FFFFFF 5E7A52 9A6B1E B23A2C / D97757 C96442 B8863A
claude dark: 1E1D1B 262624 2E2D2A 191817 35332E 413F38 F3F0E8 C7C3B8 A8A49A E0885F E0A54B 211C19 8FB37A E0A54B E5776A / E0885F D97757 C9A66B
codex light: FFFFFF F9F9F9 FFFFFF F3F3F3 E5E5E5 D4D4D4 0D0D0D 3F3F46 71717A 0D0D0D 10A37F FFFFFF 10A37F B45309 DC2626 / 10A37F 0D8C6D 0D0D0D
codex dark: 0B0B0C 151517 1C1C1F 0E0E10 2A2A2E 3A3A40 F4F4F5 C4C4C8 8E8E95 ECECF1 10A37F 0B0B0C 34D399 FBBF24 F87171 / 34D399 10A37F A1A1AA
gemini light: FFFFFF F8FAFD FFFFFF F0F4F9 DDE3EA C4C7C5 1F1F1F 444746 5E5E5E 0B57D0 9334E6 FFFFFF 137333 B06000 C5221F / 4285F4 9B72CB D96570
gemini dark: 131314 1E1F20 282A2C 0E0E0F 2F3133 3C4043 E3E3E3 C4C7C5 8E918F 8AB4F8 C58AF9 0B1A33 81C995 FDD663 F28B82 / 4796E3 9177C7 CA6673
qwen light: F7F7FC FFFFFF FFFFFF EFEFF8 E0E0EE CACAE0 16162A 3D3D5C 6B6B8A 615CED 9B5CF6 FFFFFF 15803D B45309 DC2626 / 8B7CFF 615CED 3E3AB8
qwen dark: 0E0E1A 171726 1F1F33 0A0A14 2A2A42 383856 EDEDFA C3C3DE 8A8AAE 8B7CFF C084FC 0E0E1A 4ADE80 FBBF24 F87171 / A594FF 7C6CFF 5B4BE0
copilot light: FFFFFF F6F8FA FFFFFF F6F8FA D0D7DE AFB8C1 1F2328 424A53 656D76 8250DF 0969DA FFFFFF 1A7F37 9A6700 CF222E / 0969DA 8250DF BF3989
copilot dark: 0D1117 161B22 1C2128 010409 30363D 3D444D E6EDF3 C9D1D9 8B949E A371F7 58A6FF FFFFFF 3FB950 D29922 F85149 / 58A6FF A371F7 F778BA
cursor light: F7F7F4 FFFFFF FFFFFF EFEFEA E3E2DC CFCEC6 26251E 4A4940 77766C 26251E 6B6A60 F7F7F4 3F7D4E A16207 B91C1C / 26251E 6B6A60 A8A79C
cursor dark: 141414 1B1B1B 232323 0F0F0F 2A2A2A 383838 EDEDED C4C4C4 8A8A8A EDEDED A0A7B4 141414 6CCB8B E5C07B E06C75 / FFFFFF A0A7B4 5C6370
opencode light: FFFFFF FAFAFA FFFFFF F2F2F2 E5E5E5 D0D0D0 1A1A1A 3D3D3D 8A8A8A 3B7DD8 D68C27 FFFFFF 3D9A57 D68C27 D1383D / 3B7DD8 318795 D68C27
opencode dark: 0A0A0A 141414 1E1E1E 050505 282828 3C3C3C EEEEEE C8C8C8 808080 FAB283 5C9CF5 0A0A0A 7FD88F F5A742 E06C75 / FAB283 F5A742 5C9CF5
crush light: FFFAF1 FFFFFF FFFFFF F1EFEF DFDBDD BFBCC8 201F26 3A3943 605F6B 6B50FF D946EF FFFFFF 00A36E B7791F EB4268 / 6B50FF D946EF 00C28A
crush dark: 201F26 2D2C35 3A3943 18171D 3A3943 4D4C57 F1EFEF DFDBDD 858392 8B75FF FF60FF FFFFFF 00FFB2 E8FF27 FF577D / 6B50FF FF60FF 00FFB2
aider light: F6FBF6 FFFFFF FFFFFF EDF5ED D8E6D8 BDD2BD 102010 2F4A2F 5F7A5F 0F8A3C B7791F FFFFFF 0F8A3C B7791F C53030 / 22C55E 0F8A3C B7791F
aider dark: 0B0F0B 131913 1A221A 070A07 223022 2E402E E6F2E6 BFD6BF 7E977E 3DDC84 F5C542 0B0F0B 3DDC84 F5C542 F87171 / 3DDC84 16A34A F5C542
goose light: F7F6F2 FFFFFF FFFFFF EFEDE7 E2DFD7 CCC8BD 141414 3D3D3D 6E6E6E 141414 0D9488 F7F6F2 15803D B45309 DC2626 / 0D9488 141414 6E6E6E
goose dark: 0F0F0F 181818 212121 0A0A0A 2B2B2B 3A3A3A F2F0E9 CFCBBF 8F8B80 F2F0E9 13BBAF 0F0F0F 34D399 FBBF24 F87171 / 13BBAF 5EEAD4 F2F0E9
amp light: FFF8F6 FFFFFF FFFFFF FBEDEA F0DAD5 E2BFB7 1C1210 4A3531 7A625D E5372A F97316 FFFFFF 15803D B45309 B91C1C / FF8A4C FF4D4D C0262D
amp dark: 120D0C 1C1513 261C1A 0C0908 33241F 45312B FBEFEC E0C9C3 A08A84 FF5543 FF9F4A 120D0C 4ADE80 FBBF24 FF6B6B / FF9F4A FF5543 FF2E63
droid light: FAF8F5 FFFFFF FFFFFF F1EDE7 E4DED5 D0C7BA 171411 40382F 75695C EA580C 171411 FFFFFF 15803D B45309 B91C1C / FB923C EA580C 9A3412
droid dark: 0D0C0B 171513 201D1A 090807 2C2824 3B3530 F5F1EB D2C8BB 958A7C FB7A2F FDBA74 0D0C0B 4ADE80 FACC15 F87171 / FDBA74 FB7A2F C2410C
kimi light: F6F8FC FFFFFF FFFFFF EDF1F8 DDE3EE C5CEDD 0F1522 364156 65708A 1F6FEB 0F1522 FFFFFF 15803D B45309 DC2626 / 5AA3FF 1F6FEB 0F1522
kimi dark: 08090D 11131A 181B24 05060A 232733 303646 EEF2FA C3CADA 8690A6 5AA3FF A5B4FC 08090D 4ADE80 FBBF24 F87171 / A5B4FC 5AA3FF 1F6FEB
cline light: F7F9FC FFFFFF FFFFFF EEF2F8 DDE4EE C6D0DE 0E1726 34425A 63718A 2563EB 0891B2 FFFFFF 15803D B45309 DC2626 / 60A5FA 2563EB 0891B2
cline dark: 0B0F17 131926 1A2232 070A11 243048 314061 EDF2FB C3CDE0 8593AD 7EB6FF 67E8F9 0B0F17 4ADE80 FBBF24 F87171 / 93C5FD 7EB6FF 22D3EE
roo light: F5FBFA FFFFFF FFFFFF EAF5F3 D5E8E4 B9D6D0 0C1A18 2F4744 5E7874 0F9E8A D97706 FFFFFF 15803D B45309 DC2626 / 2DD4BF 0F9E8A D97706
roo dark: 0A1211 111C1A 172523 060C0B 1F3330 2B4642 E8F6F3 BCD9D3 7E9E98 2DD4BF FBBF24 0A1211 4ADE80 FBBF24 F87171 / 5EEAD4 2DD4BF F59E0B
kilo light: FBFBF3 FFFFFF FFFFFF F2F2E4 E3E3CF CFCFB2 15150E 3E3E2C 6D6D55 15150E A3A300 F8F675 15803D A16207 DC2626 / D4D200 A3A300 15150E
kilo dark: 0D0D0A 161612 1F1F19 090907 2B2B22 3A3A2E F7F7EC D6D6C2 98987F F8F675 FFE066 0D0D0A 4ADE80 F8F675 F87171 / F8F675 E8D44D 9C9C4A
continue light: F7F7FE FFFFFF FFFFFF EEEFFC DEE0F5 C7CAEB 12132A 383B5E 686B8F 4F5BD5 0EA5E9 FFFFFF 15803D B45309 DC2626 / 818CF8 4F5BD5 0EA5E9
continue dark: 0C0D1A 141629 1C1F38 080913 262A4A 33385F EEEFFF C5C8EC 8A8DB5 8B94FF 38BDF8 0C0D1A 4ADE80 FBBF24 F87171 / A5B4FC 8B94FF 38BDF8
pi light: F8FAFB FFFFFF FFFFFF EEF3F5 DCE5EA C3D1D8 0E1A1F 33474F 61757D 0891B2 0E1A1F FFFFFF 15803D B45309 DC2626 / 22D3EE 0891B2 0E1A1F
pi dark: 0A0E10 12181B 192125 06090A 22303A 2F414D EAF4F7 BCD0D6 7E969E 22D3EE A5F3FC 0A0E10 4ADE80 FBBF24 F87171 / A5F3FC 22D3EE 0891B2
kiro light: FAF7FF FFFFFF FFFFFF F2ECFD E4D9F8 CDBBF0 1A0F2E 43355E 72648E 790ECB 9046FF FFFFFF 15803D B45309 DC2626 / B57CFF 9046FF 790ECB
kiro dark: 0F0A17 171022 20172E 0A0610 2E2242 3E2E59 F4EEFF D2C4EC 9786B3 A66BFF D8B4FE 0F0A17 4ADE80 FBBF24 F87171 / D8B4FE A66BFF 790ECB
zed light: F7F9FC FFFFFF FFFFFF EEF2F8 DCE3EE C3CEDF 0D1524 324059 62708A 084CCF 0EA5E9 FFFFFF 15803D B45309 DC2626 / 3B82F6 084CCF 0EA5E9
zed dark: 0E1116 161B22 1D232C 0A0D11 262E3A 343F4F E7ECF3 BFC8D6 838FA2 4A9EFF 7DD3FC 0E1116 4ADE80 FBBF24 F87171 / 7DD3FC 4A9EFF 2563EB
warp light: F7F8FC FFFFFF FFFFFF EEF0F8 DDE1EF C6CCE2 0F1222 363B58 666C8A 6D28D9 0284C7 FFFFFF 15803D B45309 DC2626 / 7F5AF0 4F46E5 01A4FF
warp dark: 0B0C14 13141F 1B1C2B 07080E 25273A 33364F EEF0FA C6C9E0 8A8EAA 9F7BFF 38BDF8 0B0C14 4ADE80 FBBF24 F87171 / 9F7BFF 6366F1 01A4FF
junie light: F6FBF7 FFFFFF FFFFFF EBF5EE D6E8DB BCD7C3 0D1A11 2F4736 5E7866 128A45 7C3AED FFFFFF 128A45 B45309 DC2626 / 21D789 128A45 7C3AED
junie dark: 0A110C 121B15 18241C 070B08 21332A 2E4639 E8F6EC BCD9C5 7E9E88 3DDC97 B794F6 0A110C 3DDC97 FCF84A F87171 / FCF84A 3DDC97 21D789
augment light: F6FAF7 FFFFFF FFFFFF EBF3EE D7E6DC BDD4C5 0E1911 304436 5F7566 15803D 0E1911 FFFFFF 15803D B45309 DC2626 / 4ADE80 15803D 0E1911
augment dark: 0A0F0B 121913 18221A 060907 223024 2F4332 EAF5EC C0D6C4 809985 4ADE80 BBF7D0 0A0F0B 4ADE80 FBBF24 F87171 / BBF7D0 4ADE80 16A34A
openhands light: FFFCF2 FFFFFF FFFFFF FBF4DE EFE3BE E0CE97 1C1706 473D1C 7A6D45 B7791F 1C1706 FFFFFF 15803D B7791F DC2626 / F5C542 D69E2E B7791F
openhands dark: 100E07 1A170C 242011 0B0905 342D17 463D20 FBF5E1 E1D5AE A39670 FFE165 F5C542 100E07 4ADE80 FFE165 F87171 / FFE165 F5C542 D69E2E
windsurf light: F4FBFA FFFFFF FFFFFF E8F5F3 D0E8E4 B2D6D0 0A1A18 2B4643 5A7773 0B8A7E 0369A1 FFFFFF 15803D B45309 DC2626 / 34E2C8 0B8A7E 0369A1
windsurf dark: 081211 0F1C1A 152624 050C0B 1C3532 274A46 E6F7F5 B8DCD7 799E99 34E2C8 7DD3FC 081211 4ADE80 FBBF24 F87171 / 58FFE0 34E2C8 0CA5B0
antigravity light: FFFFFF F8F9FB FFFFFF F1F3F6 DFE3E8 C7CDD4 1F1F1F 444746 5E5E5E 1A73E8 188038 FFFFFF 188038 B06000 C5221F / 4285F4 9B72CB 34A853
antigravity dark: 101114 1A1C20 23262B 0B0C0E 2C3036 3A3F46 E8EAED C4C7CC 8E939A 6DA7FF 81C995 0B1A33 81C995 FDD663 F28B82 / 6DA7FF B38CFF 5BD08A
)";

// The part of a theme that does not depend on the appearance. The id is also the join key: it must
// equal the first word of the theme's palette lines, and it is what gets matched to an agent.
struct Identity {
    const char* id;
    FontDesign font;
    const char* glyph;
    AgentTheme::Backdrop backdrop;
};

using B = AgentTheme::Backdrop;
using F = FontDesign;
// The app's theme first, then the agents in registry order.
constexpr Identity kIdentities[] = {
    {"corvane", F::rounded, "rectangle.stack.fill", B::aurora},
    {"claude", F::serif, "asterisk", B::glow},
    {"codex", F::standard, "terminal", B::grid},
    {"gemini", F::rounded, "sparkle", B::aurora},
    {"qwen", F::rounded, "q.circle.fill", B::aurora},
    {"copilot", F::standard, "airplane", B::dots},
    {"cursor", F::standard, "cube", B::grid},
    {"opencode", F::monospaced, "curlybraces", B::scanlines},
    {"crush", F::rounded, "wand.and.stars", B::aurora},
    {"aider", F::monospaced, "keyboard", B::scanlines},
    {"goose", F::rounded, "bird", B::glow},
    {"amp", F::standard, "bolt.fill", B::glow},
    {"droid", F::monospaced, "cpu", B::grid},
    {"kimi", F::rounded, "moon.stars.fill", B::aurora},
    {"cline", F::standard, "brain", B::dots},
    {"roo", F::rounded, "hare.fill", B::glow},
    {"kilo", F::standard, "scalemass.fill", B::grid},
    {"continue", F::standard, "forward.fill", B::aurora},
    {"pi", F::monospaced, "function", B::plain},
    {"kiro", F::rounded, "k.circle.fill", B::aurora},
    {"zed", F::standard, "z.square.fill", B::grid},
    {"warp", F::standard, "w.circle.fill", B::aurora},
    {"junie", F::standard, "j.circle.fill", B::glow},
    {"augment", F::standard, "a.circle.fill", B::glow},
    {"openhands", F::rounded, "hand.raised.fill", B::glow},
    {"windsurf", F::rounded, "wind", B::aurora},
    {"antigravity", F::rounded, "balloon.fill", B::aurora},
};

// Takes the text after the colon of one palette line. Words are split on whitespace, so the slash
// has to stand alone between spaces to be recognised as the divider.
PaletteSpec parseLine(const std::string& rest) {
    std::istringstream in(rest);
    std::vector<std::string> v;
    std::string word;
    bool afterSlash = false;
    PaletteSpec p;
    while (in >> word) {
        if (word == "/") {
            afterSlash = true;
            continue;
        }
        if (afterSlash) p.gradient.push_back("#" + word);
        else v.push_back("#" + word);
    }
    // Guarantees that indices 0 to 14 exist below. A line with too few role colours leaves the
    // trailing roles empty, and surplus words before the slash are dropped.
    v.resize(15);
    // Roles are assigned purely by position, so adding or removing a word in a palette line shifts
    // each role after it. In "claude light" the tenth word, C96442, is v[9] and becomes the
    // accent.
    p.bg = v[0]; p.surface = v[1]; p.elevated = v[2]; p.inset = v[3]; p.border = v[4]; p.borderStrong = v[5];
    p.text = v[6]; p.text2 = v[7]; p.muted = v[8]; p.accent = v[9]; p.accent2 = v[10]; p.onAccent = v[11];
    p.success = v[12]; p.warning = v[13]; p.danger = v[14];
    return p;
}

// Owns the themes and indexes them by agent. Each theme sits in its own heap allocation, so the
// raw pointers in the map stay valid while the vector grows and when the whole registry is moved.
struct Registry {
    std::vector<std::unique_ptr<AgentTheme>> themes;  // app theme first
    // Borrowed pointers into the list above, keyed by the agent's integer value. An identity whose
    // id matches no agent has a theme but no entry here.
    std::unordered_map<int, const AgentTheme*> byAgent;
};

// Built once, on the first call; the language makes that initialisation thread-safe. Nothing
// changes the registry afterwards, so references handed out hold until static destruction at
// program exit.
const Registry& registry() {
    static const Registry r = [] {
        std::unordered_map<std::string, std::pair<PaletteSpec, PaletteSpec>> specs;
        std::istringstream in(kPalettes);
        std::string line;
        while (std::getline(in, line)) {
            auto colon = line.find(':');
            // The raw string opens with a line break, so the first line read is empty; it is
            // skipped here, as is any other line without a colon.
            if (colon == std::string::npos) continue;
            auto space = line.find(' ');
            std::string id = line.substr(0, space);
            // The word between the first space and the colon. For "corvane light:" the space is at
            // 7 and the colon at 13, so five characters from index 8 give "light".
            std::string which = line.substr(space + 1, colon - space - 1);
            // Only the exact word "dark" selects the second slot; any other word goes to the light
            // one. A repeated id and appearance replaces the earlier palette.
            PaletteSpec palette = parseLine(line.substr(colon + 1));
            (which == "dark" ? specs[id].second : specs[id].first) = std::move(palette);
        }
        Registry reg;
        // This table, not the palette text, decides which themes exist and in what order. A
        // palette whose id is not listed here produces no theme.
        for (const Identity& ident : kIdentities) {
            // The subscript inserts a pair of empty specs when an id has no palette lines, so such
            // an identity still gets a theme, with empty colour strings and no gradient.
            auto& pair = specs[ident.id];
            reg.themes.push_back(std::make_unique<AgentTheme>(ident.id, ident.font, ident.glyph, ident.backdrop,
                                                              pair.first, pair.second));
            if (auto agent = ludrel::agentIDFromRaw(ident.id)) reg.byAgent[int(*agent)] = reg.themes.back().get();
        }
        return reg;
    }();
    return r;
}

}  // namespace

namespace Themes {
// Relies on the app's identity being first in the table. The table is never empty, so there is
// always a front element.
const AgentTheme& corv() { return *registry().themes.front(); }
// An agent without a theme of its own gets the app's, so callers always receive a usable reference
// and need no check.
const AgentTheme& of(AgentID agent) {
    const auto& map = registry().byAgent;
    auto it = map.find(int(agent));
    return it == map.end() ? corv() : *it->second;
}
// A new vector on each call, holding pointers the registry still owns; callers must not delete
// them. The order is the identity table's, so the agents begin at index 1.
std::vector<const AgentTheme*> all() {
    std::vector<const AgentTheme*> out;
    for (const auto& t : registry().themes) out.push_back(t.get());
    return out;
}
}  // namespace Themes

// The search starts at the widget itself, so its own override beats an ancestor's. A null widget
// skips the loop and gets the app's theme. A dialog with a parent widget inherits through it too,
// since the walk does not stop at windows.
const AgentTheme& themeOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant v = w->property("corvTheme");
        // The property holds a bare address, without ownership: an override must outlive its use
        // by the widget and its descendants. The setter never stores a null address, so a valid
        // property can be dereferenced.
        if (v.isValid()) return *reinterpret_cast<const AgentTheme*>(v.value<quintptr>());
    }
    return Themes::corv();
}

// Sets the theme for a widget and the subtree below it, except where a descendant has an override
// of its own. Passing a null theme removes the override, and the widget again follows its
// ancestors.
void setThemeOverride(QWidget* widget, const AgentTheme* theme) {
    if (!widget) return;
    // Writing an invalid QVariant removes a dynamic property, which makes the lookup walk past
    // this widget. The name must stay identical to the one the lookup reads.
    widget->setProperty("corvTheme", theme ? QVariant::fromValue(reinterpret_cast<quintptr>(theme)) : QVariant());
    widget->update();
    // Descendants may draw with the inherited theme, and a property change on an ancestor does not
    // repaint them. The search is recursive, so deeper levels are covered too; the updates are
    // only queued and painted later by the event loop.
    for (QWidget* child : widget->findChildren<QWidget*>()) child->update();
}

}  // namespace corvane
