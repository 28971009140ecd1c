// The German twins of the formats the program logs and prints, keyed by the
// English format. A twin takes the same conversions in the same order (a
// test checks every entry); file, option and key names stay as they are.
// A new English text gets its twin as one more line here.
#include "platform/resource.h"

namespace {

const RESFORMAT German[] = {
    {"Error", "Fehler"},
};

}  // namespace

const RESFORMATTABLE ZoltFormatTables[] = {
    {ZOLT_GERMAN, German, static_cast<int>(sizeof German / sizeof German[0])},
};
const int ZoltFormatTableCount = static_cast<int>(sizeof ZoltFormatTables / sizeof ZoltFormatTables[0]);
