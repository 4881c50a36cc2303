// What the engine knows about the kinds of source and the listing sites
// behind them, in one place: the dialect letter of a GPX file and of a text
// database, the dialect a GPX file's own links and codes show when its letter
// names none, the template folder of each, and the hosts and codes of the two
// kinds of listing site (also used for the links a waypoint carries).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace travoxa {

// Which radio button is checked: "*.db-Datei" or "GPX-Datei". The one kind of
// source of the whole system (the window's core and the command line use it).
enum class SourceType { kTextDatabase, kGpx };

// The extension of a kind's files, as the file list filters them: ".db",
// ".gpx".
std::string_view FileExtensionOf(SourceType type);

// The extension of ZIP files, which hold GPX files (pocket queries,
// Opencaching exports): a ZIP file is a GPX source.
inline constexpr std::string_view kZipExtension = ".zip";

// The kind of a file by the extension of its name (from its last "." on,
// ASCII letters in any case; ".zip" is GPX); nothing for any other name. A
// path may be given: only the part behind its last "/" or "\" counts.
std::optional<SourceType> SourceTypeOfFileName(std::string_view name);

// The two kinds of GPX file: geocaching.com's (G, with the pocket-query tools
// that write its form: GSAK, c:geo) and the Opencaching sites' (O).
enum class GpxDialect { kG, kO };

// The dialect of a GPX file's dialect letter: "g" and "G" give G, "o" gives O;
// any other letter names none.
std::optional<GpxDialect> GpxDialectOfLetter(std::string_view letter);

// The letter the conversion is told for a dialect: "g" or "o".
std::string_view LetterOf(GpxDialect dialect);

// The dialect letter of a GPX text T (after the description removal): the
// first character of the host of the first "<url>" text, behind "https://" or
// "http://" and "www." when present; without "<url>", the character at
// position 16. When that character is "1", the first character of the first
// "<name>" text instead. Empty when the position lies beyond the end.
std::string GpxDialectLetter(std::string_view t);

// First two bytes of the base name (fewer when shorter).
std::string TextDatabaseDialectLetter(std::string_view base_name);

// How the dialect of a GPX file was found.
enum class DialectBasis {
  kLetter,    // its dialect letter is g, G or o
  kEvidence,  // its waypoints' links and codes all point to one kind of site
  kUnknown,   // neither: the letter names no dialect and nothing points to one
  kMixed,     // the links and codes point to both kinds of site
};

struct DialectDecision {
  std::optional<GpxDialect> dialect;  // set for kLetter and kEvidence
  DialectBasis basis = DialectBasis::kUnknown;
};

// The dialect of a cleaned GPX text whose dialect letter is `letter`. A letter
// g, G or o decides alone. Otherwise every waypoint gives its evidence: a link
// ("<url>") on coord.info or geocaching.com points to G, one on an
// Opencaching host to O; a waypoint without such a link points to G with a GC
// code in "<name>" and a "<groundspeak:cache" element, to O with an OC, OP,
// OB, OU, OR or OK code. Additional waypoints (type "Waypoint|...") give
// evidence by their links only, since their codes are chosen by the owner.
// The dialect is decided when every piece of evidence agrees.
DialectDecision DecideGpxDialect(std::string_view letter, std::string_view text);

// What one waypoint's own text (from its "<wpt " to the next) points to, as
// DecideGpxDialect weighs it.
std::optional<GpxDialect> WaypointEvidence(std::string_view own);

// The dialect letter a conversion follows: `letter` as found, unless it names
// no dialect and the file's evidence decided one (then "g" or "o").
std::string ConversionLetter(std::string_view letter, const DialectDecision& decision);

// "\travoxa.adr" for "g"/"G" (GPX) or "GC" (text database), else "\travoxa1.adr".
std::string TemplateName(SourceType type, std::string_view dialect_letter);

// The host of an http(s) link ("https://www.opencaching.pl/x" gives
// "www.opencaching.pl"), letters in lower case; nothing for any other text.
// Blanks around the link are passed over.
std::optional<std::string> HttpHost(std::string_view link);

// Hosts of the listing sites, with or without "www." or another subdomain.
bool IsGeocachingHost(std::string_view host);   // geocaching.com, coord.info
bool IsOpencachingHost(std::string_view host);  // opencaching.de/.pl/.nl/.us/.ro, opencache.uk, ...

// A listing code: two ASCII letters followed by at least one ASCII letter or
// digit, nothing else ("GC3A5N1", "OP9A1B"; not "3A5N1 x", not "Q13A5N1").
bool IsListingCode(std::string_view text);

// A listing code of an Opencaching site: OC (.de), OP (.pl), OB (.nl),
// OU (.us), OR (.ro), OK (opencache.uk); letters in any case.
bool IsOpencachingCode(std::string_view text);

// A geocaching.com listing code: GC and letters or digits; letters in any case.
bool IsGeocachingCode(std::string_view text);

// The value of the query parameter `name` of a link ("wp" of
// ".../viewcache.php?wp=OP9A1B"), behind "?", "&" or "&amp;", up to the next
// "&" or "#"; nothing when the link has no such parameter.
std::optional<std::string_view> LinkParameter(std::string_view link, std::string_view name);

// The listing code a link names: its "wp" parameter or, on coord.info, its
// last path piece ("https://coord.info/GC3A5N1"); nothing when that is no
// listing code.
std::optional<std::string_view> LinkedCode(std::string_view link);

// G-dialect: the code a waypoint carries besides "<name>", for a "<name>"
// that is no listing code (a GSAK "smart name"): its "<gsak:Code>", else the
// code its "<url>" names (LinkedCode); nothing when neither is a listing
// code. `own`: the waypoint's own text, from its "<wpt " to the next.
std::optional<std::string_view> CarriedCode(std::string_view own);

// O-dialect, for a waypoint without "cacheid=" whose "<url>" is an http(s)
// link on an Opencaching host, or that has no "<url>": its own number, the
// digits of its "<groundspeak:cache id=...>", else the "wp" of its link
// (empty when it has neither); and its own link, that "<url>" ("&amp;" read as
// "&"). A waypoint linked elsewhere carries neither.
struct CarriedListing {
  std::string number;
  std::optional<std::string> link;
};
CarriedListing CarriedOpencachingListing(std::string_view own);

// Whether a waypoint converted as `dialect` carries none of that dialect's
// markers, so that its row would name no cache: as O, no number (no digits
// after "cacheid=", no "groundspeak:cache id", no "wp" of an Opencaching
// link), no Opencaching code in "<name>" and no `site_link` ("cacheid=" or an
// http(s) link on an Opencaching host): a file of another site; as G, whose
// number is the running number, neither a name ("<urlname>", "<desc>") nor a
// code ("<name>", a carried code). `number`, `name` and `code` are the slots
// the waypoint filled. Asked only where the user chose the dialect: a file's
// own letter or links already point to its dialect.
bool LacksDialectMarkers(GpxDialect dialect, std::string_view number, std::string_view name,
                         std::string_view code, bool site_link);

// Why such a waypoint is skipped, for the warning that names the first one
// ("Wegpunkt 3 (GC1A2B3): ..."), in Windows-1252 as the driver's messages.
std::string_view LacksDialectMarkersProblem(GpxDialect dialect);

}  // namespace travoxa
