/*
 * Works out which GPX dialect, G or O, a source is written in, and reads listing codes, hosts and
 * Opencaching numbers from the raw text of waypoints. DecideGpxDialect trusts a dialect letter
 * when it names a dialect. Otherwise it cuts the text into waypoints and asks WaypointEvidence
 * about each one; that check looks at the <url> host first, then at the code in <name>.
 * ConversionLetter and TemplateName then turn the decision into the letter and template used by
 * the conversion. The helpers search the text for the first matching tag, not with an XML parser,
 * and share only the constant domain and prefix tables.
 */
#include "convert/dialect.h"

#include <array>

#include "byte_scan.h"
#include "convert/text_ops.h"
#include "text/case.h"

namespace travoxa {

namespace {

using namespace std::string_view_literals;

// The listing sites' domains; a host is theirs when it is the domain or one
// of its subdomains ("www.").
constexpr std::array kGeocachingDomains = {"geocaching.com"sv, "coord.info"sv};
// The Opencaching sites sharing the OKAPI form: opencaching.de (also under
// its Italian, French and Spanish domains), .pl, .nl, .us, .ro and
// opencache.uk.
constexpr std::array kOpencachingDomains = {
    "opencaching.de"sv, "opencaching.it"sv, "opencaching.fr"sv,
    "opencaching.es"sv, "opencaching.pl"sv, "opencaching.nl"sv,
    "opencaching.us"sv, "opencaching.ro"sv, "opencache.uk"sv};
// Code prefixes of the Opencaching sites, in the order of the domains above
// (opencaching.de and its other domains share OC).
constexpr std::array kOpencachingPrefixes = {"OC"sv, "OP"sv, "OB"sv, "OU"sv, "OR"sv, "OK"sv};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool OnDomain(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         text::EqualIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// The text between the first `open` and the `close` behind it in `own`;
// nothing when either is missing.
std::optional<std::string_view> Element(std::string_view own, std::string_view open,
                                        std::string_view close) {
  // Only the first `open` counts, and `close` is looked for only after it. A `close` that comes
  // before `open` is passed over.
  const std::size_t start = own.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = own.find(close, start + open.size());
  if (end == std::string_view::npos) return std::nullopt;
  return own.substr(start + open.size(), end - start - open.size());
}

// A text made only of blanks gives an empty view rather than failing.
std::string_view Trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string_view FileExtensionOf(SourceType type) {
  return type == SourceType::kGpx ? ".gpx" : ".db";
}

// Only the last path part is used, and its extension runs from its last dot, compared ignoring
// case. "dir/a.b.GPX" gives kGpx. A name without a dot gives nothing. An archive extension also
// counts as GPX.
std::optional<SourceType> SourceTypeOfFileName(std::string_view name) {
  if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  for (const SourceType type : {SourceType::kGpx, SourceType::kTextDatabase})
    if (text::EqualIgnoringAsciiCase(name.substr(dot), FileExtensionOf(type))) return type;
  if (text::EqualIgnoringAsciiCase(name.substr(dot), kZipExtension)) return SourceType::kGpx;
  return std::nullopt;
}

// "g" is accepted in either case, but only a lowercase "o" gives kO. Anything else, the empty text
// included, names no dialect.
std::optional<GpxDialect> GpxDialectOfLetter(std::string_view letter) {
  if (letter == "g" || letter == "G") return GpxDialect::kG;
  if (letter == "o") return GpxDialect::kO;
  return std::nullopt;
}

std::string_view LetterOf(GpxDialect dialect) { return dialect == GpxDialect::kG ? "g" : "o"; }

// The order of checks matters. A site link in <url> decides even for a "Waypoint|" type. That
// type, read after the link, gives no evidence at all. An Opencaching code in <name> is enough for
// O, but a GC code counts for G only when the waypoint also has a <groundspeak:cache element.
std::optional<GpxDialect> WaypointEvidence(std::string_view own) {
  if (const auto url = Element(own, "<url>", "</url>")) {
    if (const auto host = HttpHost(*url)) {
      if (IsGeocachingHost(*host)) return GpxDialect::kG;
      if (IsOpencachingHost(*host)) return GpxDialect::kO;
    }
  }
  if (const auto type = Element(own, "<type>", "</type>");
      type && StartsWithIgnoringAsciiCase(Trimmed(*type), "Waypoint|"))
    return std::nullopt;
  const std::string_view code = Trimmed(Element(own, "<name>", "</name>").value_or(""));
  if (IsOpencachingCode(code)) return GpxDialect::kO;
  if (IsGeocachingCode(code) && own.find("<groundspeak:cache") != std::string_view::npos)
    return GpxDialect::kG;
  return std::nullopt;
}

std::string GpxDialectLetter(std::string_view t) {
  const std::int64_t u = textops::Pos("<url>", t);
  std::int64_t at = 16;
  if (u > 0) {
    at = u + 5;
    const std::string_view rest = textops::CopyView(t, at, 8);
    if (rest.starts_with("https://"))
      at += 8;
    else if (rest.starts_with("http://"))
      at += 7;
    if (textops::CopyView(t, at, 4) == "www.") at += 4;
  }
  std::string letter(textops::CopyView(t, at, 1));
  // A "1" there is replaced by the first byte after "<name>". When "<name>" is absent, Pos gives 0
  // and byte 6 of the text is taken.
  if (letter == "1") letter = textops::CopyView(t, textops::Pos("<name>", t) + 6, 1);
  return letter;
}

// The first two bytes of the name; a shorter name gives fewer.
std::string TextDatabaseDialectLetter(std::string_view base_name) {
  return textops::Copy(base_name, 1, 2);
}

// A letter that names a dialect wins with no scan of the text. The scan ends early once both
// dialects have been seen, since the result is then mixed whatever follows.
DialectDecision DecideGpxDialect(std::string_view letter, std::string_view text) {
  if (const auto dialect = GpxDialectOfLetter(letter)) return {dialect, DialectBasis::kLetter};
  bool g = false, o = false;
  constexpr std::string_view kStart = "<wpt ";
  // One pass over the whole text: the waypoint starts are found with the
  // engine's byte scan, each waypoint's fields near its start.
  for (std::size_t at = detail::FindText(text, kStart, 0);
       at != std::string_view::npos && !(g && o);) {
    const std::size_t next = detail::FindText(text, kStart, at + kStart.size());
    // Each waypoint runs from its "<wpt " to the next one, or to the end of the text for the last
    // one.
    const std::size_t end = next == std::string_view::npos ? text.size() : next;
    if (const auto evidence = WaypointEvidence(text.substr(at, end - at)))
      (*evidence == GpxDialect::kG ? g : o) = true;
    at = next;
  }
  if (g && o) return {std::nullopt, DialectBasis::kMixed};
  if (g) return {GpxDialect::kG, DialectBasis::kEvidence};
  if (o) return {GpxDialect::kO, DialectBasis::kEvidence};
  return {std::nullopt, DialectBasis::kUnknown};
}

// Only evidence found in the waypoints replaces the given letter. Decisions from the letter, mixed
// ones and unknown ones keep it unchanged.
std::string ConversionLetter(std::string_view letter, const DialectDecision& decision) {
  if (decision.basis == DialectBasis::kEvidence && decision.dialect)
    return std::string(LetterOf(*decision.dialect));
  return std::string(letter);
}

std::string TemplateName(SourceType type, std::string_view dialect_letter) {
  // For GPX, "g" or "G" selects the first template. For text databases, only an exact,
  // case-sensitive "GC" does.
  const bool g = type == SourceType::kGpx ? GpxDialectOfLetter(dialect_letter) == GpxDialect::kG
                                          : dialect_letter == "GC";
  return g ? "\\travoxa.adr" : "\\travoxa1.adr";
}

std::optional<std::string> HttpHost(std::string_view link) {
  link = Trimmed(link);
  std::size_t at = 0;
  if (StartsWithIgnoringAsciiCase(link, "https://"))
    at = 8;
  else if (StartsWithIgnoringAsciiCase(link, "http://"))
    at = 7;
  else
    return std::nullopt;
  const std::size_t end = link.find_first_of("/?#:<\" \t\r\n", at);
  std::string host(link.substr(at, end == std::string_view::npos ? end : end - at));
  if (host.empty()) return std::nullopt;
  for (char& c : host) c = text::ToLowerAscii(c);
  return host;
}

bool IsGeocachingHost(std::string_view host) {
  for (const std::string_view domain : kGeocachingDomains)
    if (OnDomain(host, domain)) return true;
  return false;
}

bool IsOpencachingHost(std::string_view host) {
  for (const std::string_view domain : kOpencachingDomains)
    if (OnDomain(host, domain)) return true;
  return false;
}

// Two ASCII letters followed by at least one letter or digit: "GC1" passes, while "G12" and "GC"
// fail.
bool IsListingCode(std::string_view text) {
  if (text.size() < 3 || !IsAsciiLetter(text[0]) || !IsAsciiLetter(text[1])) return false;
  for (const char c : text.substr(2))
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) return false;
  return true;
}

// Prefixes are compared ignoring case, so "oc12a" counts as Opencaching.
bool IsOpencachingCode(std::string_view text) {
  if (!IsListingCode(text)) return false;
  for (const std::string_view prefix : kOpencachingPrefixes)
    if (StartsWithIgnoringAsciiCase(text, prefix)) return true;
  return false;
}

bool IsGeocachingCode(std::string_view text) {
  return IsListingCode(text) && StartsWithIgnoringAsciiCase(text, "GC");
}

// Returns the first pair whose name matches exactly and case-sensitively. The search stops at "#".
// Pairs may be separated by "&" or by "&amp;": "?a=1&amp;wp=OC12#x" gives "OC12".
std::optional<std::string_view> LinkParameter(std::string_view link, std::string_view name) {
  link = Trimmed(link);
  const std::size_t query = link.find('?');
  if (query == std::string_view::npos) return std::nullopt;
  for (std::size_t at = query + 1; at < link.size();) {
    std::size_t end = link.find_first_of("&#", at);
    if (end == std::string_view::npos) end = link.size();
    const std::string_view pair = link.substr(at, end - at);
    // Requiring a longer pair skips an empty value such as "wp=" and also a name that merely
    // begins with `name`.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
      return pair.substr(name.size() + 1);
    if (end == link.size() || link[end] == '#') break;
    at = end + 1;
    if (link.substr(at).starts_with("amp;")) at += 4;
  }
  return std::nullopt;
}

std::optional<std::string_view> LinkedCode(std::string_view link) {
  link = Trimmed(link);
  // A "wp" parameter is taken from any host. Without one, only coord.info links give a code.
  std::optional<std::string_view> code = LinkParameter(link, "wp");
  if (!code) {
    const auto host = HttpHost(link);
    if (!host || !OnDomain(*host, "coord.info")) return std::nullopt;
    std::string_view path = link.substr(0, link.find_first_of("?#"));
    while (path.ends_with('/')) path.remove_suffix(1);
    code = path.substr(path.rfind('/') + 1);
  }
  if (!IsListingCode(*code)) return std::nullopt;
  return code;
}

std::optional<std::string_view> CarriedCode(std::string_view own) {
  // A <gsak:Code> that is not a listing code does not stop the search; the <url> is tried next.
  if (const auto code = Element(own, "<gsak:Code>", "</gsak:Code>")) {
    if (IsListingCode(Trimmed(*code))) return Trimmed(*code);
  }
  if (const auto url = Element(own, "<url>", "</url>")) return LinkedCode(*url);
  return std::nullopt;
}

// The number comes first from the digits of the id attribute of <groundspeak:cache: id="12345"
// gives "12345". Only when that gives nothing is it taken from the letters and digits of the
// link's "wp" parameter. A waypoint without a <url> can still get the number from the id.
CarriedListing CarriedOpencachingListing(std::string_view own) {
  CarriedListing out;
  const auto url = Element(own, "<url>", "</url>");
  const std::optional<std::string> host = url ? HttpHost(*url) : std::nullopt;
  const bool opencaching_link = host && IsOpencachingHost(*host);
  // A waypoint linked elsewhere (a geocaching.com file converted as an
  // Opencaching one) carries no number of an Opencaching site.
  if (url && !opencaching_link) return out;
  if (const std::size_t tag = own.find("<groundspeak:cache "); tag != std::string_view::npos) {
    // When no ">" follows the tag, find yields npos, so the rest of the text is searched for the
    // id.
    const std::string_view start_tag = own.substr(tag, own.find('>', tag) - tag);
    if (const std::size_t id = start_tag.find(" id=\""); id != std::string_view::npos) {
      const std::string_view value = start_tag.substr(id + 5);
      std::size_t digits = 0;
      while (digits < value.size() && IsAsciiDigit(value[digits])) ++digits;
      out.number.assign(value.substr(0, digits));
    }
  }
  if (!url) return out;
  if (out.number.empty()) {
    const std::string_view wp = LinkParameter(*url, "wp").value_or("");
    std::size_t length = 0;
    while (length < wp.size() && (IsAsciiLetter(wp[length]) || IsAsciiDigit(wp[length]))) ++length;
    out.number.assign(wp.substr(0, length));
  }
  if (opencaching_link) {
    // The link keeps its XML escaping except for "&amp;", which becomes "&": "a?x=1&amp;wp=OC1"
    // becomes "a?x=1&wp=OC1".
    std::string link;
    const std::string_view text = Trimmed(*url);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t amp = text.find("&amp;", at);
      link.append(text.substr(at, amp == std::string_view::npos ? amp : amp - at));
      if (amp == std::string_view::npos) break;
      link += '&';
      at = amp + 5;
    }
    out.link = std::move(link);
  }
  return out;
}

bool LacksDialectMarkers(GpxDialect dialect, std::string_view number, std::string_view name,
                         std::string_view code, bool site_link) {
  // An O waypoint lacks markers only when it has no number, no site link and no Opencaching code.
  // A G waypoint lacks them only when both its name and its code are empty.
  if (dialect == GpxDialect::kO) return number.empty() && !site_link && !IsOpencachingCode(code);
  return name.empty() && code.empty();
}

std::string_view LacksDialectMarkersProblem(GpxDialect dialect) {
  return dialect == GpxDialect::kO
             ? "kein Opencaching-Wegpunkt (ohne Nummer, Code und Verkn\xFCpfung von Opencaching)"
             : "kein Geocaching-Wegpunkt (ohne Namen und Code)";
}

}  // namespace travoxa
