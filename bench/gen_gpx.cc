// travoxa-gen-gpx [--wpts] N FILE: writes a G-dialect GPX file with N
// realistic waypoints (pocket-query layout, about 1.8 KB each, short
// descriptions, no logs) for the benchmarks; with --wpts the pocket query's
// companion file of N additional waypoints (parking, stages, trailheads,
// about 0.5 KB each) for the caches of the file without it. Deterministic:
// the same arguments give the same file.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// Twenty entries, picked with random() % 20 below, so that divisor must follow the table's length;
// several words are non-ASCII UTF-8, so the output carries multibyte text.
const char* const kWords[] = {"Mühle",  "Bach",    "Wald",  "Blick",  "Brücke", "Kirche", "Turm",
                              "Weiher", "Schloss", "Grüne", "Höhe",   "Quelle", "Linde",  "Steg",
                              "Eiche",  "Fuchs",   "Wiese", "Straße", "Garten", "Bahn"};
// Picked with random() % 8, one per entry.
const char* const kTypes[] = {"Traditional Cache", "Multi-cache",   "Unknown Cache",
                              "Letterbox Hybrid",  "Virtual Cache", "Event Cache",
                              "Webcam Cache",      "Wherigo Cache"};
// Picked with random() % 6, one per entry.
const char* const kContainers[] = {"Micro", "Small", "Regular", "Large", "Other", "Virtual"};

// The file's header up to its first waypoint.
void WriteHeader(std::FILE* out, const char* name, const char* desc, const char* keywords) {
  // Every line ends in CRLF; name, desc and keywords are inserted unescaped, so callers pass text
  // without XML special characters.
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
               "<gpx xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"1.0\" "
               "creator=\"travoxa benchmark\" xmlns=\"http://www.topografix.com/GPX/1/0\">\r\n"
               "  <name>%s</name>\r\n  <desc>%s</desc>\r\n"
               "  <author>travoxa</author>\r\n  <url>http://www.geocaching.com</url>\r\n"
               "  <urlname>Geocaching</urlname>\r\n  <time>2024-12-01T10:00:00Z</time>\r\n"
               "  <keywords>%s</keywords>\r\n"
               "  <bounds minlat=\"47.3\" minlon=\"5.9\" maxlat=\"55.0\" maxlon=\"15.0\" />\r\n",
               name, desc, keywords);
}

// Six kinds, picked with random() % 6; their first two letters build the waypoint codes.
const char* const kWaypointKinds[] = {"Parking Area", "Virtual Stage",   "Physical Stage",
                                      "Trailhead",    "Reference Point", "Final Location"};

// The additional waypoints: two letters of their kind and the cache's code
// without "GC", as geocaching.com names them.
int WriteWaypoints(long long n, std::FILE* out, const char* file) {
  // A fixed seed makes the output depend only on N, so repeated runs give byte-identical files.
  std::mt19937_64 random(20241214);
  WriteHeader(out, "Waypoints for Cache Listings", "Generated additional waypoints",
              "cache, geocache, waypoints");
  for (long long i = 0; i < n; ++i) {
    // random() % 7700000 gives 0 to 7699999 millionths, so latitudes run from 47.3 to just below
    // 55.0 and longitudes from 5.9 to just below 15.0, inside the header's bounds.
    const double lat = 47.3 + static_cast<double>(random() % 7700000) / 1000000.0;
    const double lon = 5.9 + static_cast<double>(random() % 9100000) / 1000000.0;
    const char* kind = kWaypointKinds[random() % 6];
    const char* word = kWords[random() % 20];
    char code[24];
    // First letter of the kind, then 'K' when its second letter is 'a' (only "Parking Area") or
    // else '1', then 0x10000 + i in hex: for i = 0 "Parking Area" gives "PK10000" and "Trailhead"
    // gives "T110000", sharing the suffix of the cache "GC10000" of the same index.
    std::snprintf(code, sizeof code, "%c%c%" PRIX64, kind[0], kind[1] == 'a' ? 'K' : '1',
                  static_cast<std::uint64_t>(0x10000 + i));
    // Each waypoint draws the same number of random values, five in all, one of them inside this
    // call, so the stream stays aligned for every N.
    std::fprintf(out,
                 "  <wpt lat=\"%.6f\" lon=\"%.6f\">\r\n"
                 "    <time>2024-05-01T08:00:00</time>\r\n"
                 "    <name>%s</name>\r\n"
                 "    <cmt>Am Weg zur %s.</cmt>\r\n"
                 "    <desc>%s %s</desc>\r\n"
                 "    <url>http://www.geocaching.com/seek/wpt.aspx?WID=%08llx-4a2b-4c3d-8e9f-"
                 "%012llx</url>\r\n"
                 "    <urlname>%s %s</urlname>\r\n"
                 "    <sym>%s</sym>\r\n"
                 "    <type>Waypoint|%s</type>\r\n"
                 "  </wpt>\r\n",
                 lat, lon, code, word, kind, word,
                 static_cast<unsigned long long>(random() & 0xffffffffu),
                 static_cast<unsigned long long>(i), kind, word, kind, kind);
  }
  std::fprintf(out, "</gpx>\r\n");
  // Buffered fprintf failures show up only when fclose flushes the buffer, so its result decides
  // the exit code.
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "travoxa-gen-gpx: cannot write %s\n", file);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // "--wpts" counts only as the first of exactly three arguments; shifting argv leaves the same "N
  // FILE" layout as the plain call.
  const bool waypoints = argc == 4 && std::string(argv[1]) == "--wpts";
  if (waypoints) {
    ++argv;
    --argc;
  }
  if (argc != 3) {
    std::fprintf(stderr, "Usage: travoxa-gen-gpx [--wpts] N FILE\n");
    return 2;
  }
  // atoll gives 0 for text that is not a number, which writes a file with only header and footer.
  const long long n = std::atoll(argv[1]);
  // "wb" truncates an existing file, and the file is opened before N is checked.
  std::FILE* out = std::fopen(argv[2], "wb");
  if (n < 0 || out == nullptr) {
    std::fprintf(stderr, "travoxa-gen-gpx: cannot write %s\n", argv[2]);
    return 1;
  }
  // A 1 MiB buffer cuts the number of write calls; being static, it outlives every use of the
  // stream up to fclose.
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  if (waypoints) return WriteWaypoints(n, out, argv[2]);
  // A fixed seed of its own keeps the cache file deterministic apart from the waypoint file.
  std::mt19937_64 random(20241213);
  WriteHeader(out, "Benchmark", "Generated caches", "cache, geocache");
  for (long long i = 0; i < n; ++i) {
    const double lat = 47.3 + static_cast<double>(random() % 7700000) / 1000000.0;
    const double lon = 5.9 + static_cast<double>(random() % 9100000) / 1000000.0;
    const char* w1 = kWords[random() % 20];
    const char* w2 = kWords[random() % 20];
    const char* type = kTypes[random() % 8];
    const char* container = kContainers[random() % 6];
    // Years 2001 to 2024; days stop at 28 so every month gives a real date.
    const int year = 2001 + static_cast<int>(random() % 24);
    const int month = 1 + static_cast<int>(random() % 12);
    const int day = 1 + static_cast<int>(random() % 28);
    // random() % 9 / 2 yields 0 to 4 in halves, so ratings run 1.0 to 5.0 in steps of 0.5, as
    // "%.1f" prints them.
    const double difficulty = 1 + static_cast<double>(random() % 9) / 2;
    const double terrain = 1 + static_cast<double>(random() % 9) / 2;
    char code[24];
    // i = 0 gives "GC10000"; the 0x10000 offset keeps every code at least five hex digits long.
    std::snprintf(code, sizeof code, "GC%" PRIX64, static_cast<std::uint64_t>(0x10000 + i));
    // Every seventh name (i % 7 == 0) contains the escaped "&amp;", so readers must decode
    // entities; i = 14 gives "<w1> &amp; <w2> 14", i = 1001 gives "<w1> am <w2> 1".
    const std::string name =
        std::string(w1) + (i % 7 == 0 ? " &amp; " : " am ") + w2 + " " + std::to_string(i % 1000);
    // The arguments follow the conversions in order; cache ids are 5000000 + i and owner ids
    // 100000 + i % 5000, so owners repeat every 5,000 caches.
    std::fprintf(
        out,
        "  <wpt lat=\"%.6f\" lon=\"%.6f\">\r\n"
        "    <time>%04d-%02d-%02dT00:00:00Z</time>\r\n"
        "    <name>%s</name>\r\n"
        "    <desc>%s by Team %s, %s (%.1f/%.1f)</desc>\r\n"
        "    "
        "<url>http://www.geocaching.com/seek/"
        "cache_details.aspx?guid=%08llx-4a2b-4c3d-8e9f-%012llx</url>\r\n"
        "    <urlname>%s</urlname>\r\n"
        "    <sym>Geocache</sym>\r\n"
        "    <type>Geocache|%s</type>\r\n"
        "    <groundspeak:cache id=\"%lld\" available=\"True\" archived=\"False\" "
        "xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0/1\">\r\n"
        "      <groundspeak:name>%s</groundspeak:name>\r\n"
        "      <groundspeak:placed_by>Team %s</groundspeak:placed_by>\r\n"
        "      <groundspeak:owner id=\"%lld\">Team %s</groundspeak:owner>\r\n"
        "      <groundspeak:type>%s</groundspeak:type>\r\n"
        "      <groundspeak:container>%s</groundspeak:container>\r\n"
        "      <groundspeak:attributes>\r\n"
        "        <groundspeak:attribute id=\"13\" inc=\"1\">Available at all "
        "times</groundspeak:attribute>\r\n"
        "      </groundspeak:attributes>\r\n"
        "      <groundspeak:difficulty>%.1f</groundspeak:difficulty>\r\n"
        "      <groundspeak:terrain>%.1f</groundspeak:terrain>\r\n"
        "      <groundspeak:country>Germany</groundspeak:country>\r\n"
        "      <groundspeak:state>Baden-Württemberg</groundspeak:state>\r\n"
        "      <groundspeak:short_description html=\"True\">Ein kleiner Spaziergang zur %s. "
        "Parken ist am Waldrand möglich.</groundspeak:short_description>\r\n"
        "      <groundspeak:long_description html=\"True\">&lt;p&gt;Der Cache liegt nahe der %s, "
        "etwa 200 m vom Weg entfernt. Bitte unauffällig suchen und das Versteck wieder gut "
        "tarnen.&lt;/p&gt;&lt;p&gt;Viel Spaß wünscht Team "
        "%s!&lt;/p&gt;</groundspeak:long_description>\r\n"
        "      <groundspeak:encoded_hints>Hinter der %s, Höhe 1 m</groundspeak:encoded_hints>\r\n"
        "      <groundspeak:logs>\r\n      </groundspeak:logs>\r\n"
        "    </groundspeak:cache>\r\n"
        "  </wpt>\r\n",
        lat, lon, year, month, day, code, name.c_str(), w2, type, difficulty, terrain,
        static_cast<unsigned long long>(random() & 0xffffffffu), static_cast<unsigned long long>(i),
        name.c_str(), type, 5000000 + i, name.c_str(), w2, 100000 + i % 5000, w2, type, container,
        difficulty, terrain, w1, w1, w2, w2);
  }
  std::fprintf(out, "</gpx>\r\n");
  // As in WriteWaypoints, a failed flush at close is the only sign of a write error.
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "travoxa-gen-gpx: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
