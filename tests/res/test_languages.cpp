// The resources' languages: the language a locale chooses, every English
// resource's German twin of the same shape, and every format the program
// logs or prints with a German twin that takes the same values.
#include <QString>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/resource.h"
#include "res/helptexts.h"
#include "res/ids.h"

namespace {

// The conversions of a printf format in order, each as written ("%s",
// "%08x", "%llu"); "%%" is none.
std::vector<std::string> Conversions(const std::string& format)
{
    // The parts are flags, width, precision, length and the conversion letter. '%' is among the
    // letters so that "%%" is consumed as a pair: in "50%%d %s" the matches are "%%" and "%s", and
    // the "%d" inside is not mistaken for a conversion.
    static const std::regex conversion(R"(%[-+ #0]*(\*|[0-9]+)?(\.(\*|[0-9]+))?(hh|h|ll|l|z|j|t|L)?[diouxXeEfgGcsp%])");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(format.begin(), format.end(), conversion); it != std::sregex_iterator(); ++it)
        if (it->str() != "%%")
            found.push_back(it->str());
    return found;
}

// Gives the keys after the tab, with the German name of the Ctrl key put into English: "Strg+O"
// becomes "Ctrl+O", which can then be compared with the English item. Only the first "Strg+" is
// replaced, and other German key names would count as a difference. A text without a tab has no
// shortcut.
std::string ShortcutOf(const std::string& text)
{
    const size_t tab = text.find('\t');
    if (tab == std::string::npos)
        return "";
    std::string keys = text.substr(tab + 1);
    const size_t strg = keys.find("Strg+");
    if (strg != std::string::npos)
        keys.replace(strg, 5, "Ctrl+");
    return keys;
}

// Returns pointers into the table itself, in table order. It does not fall back to another
// language: one without entries gives an empty list, so a missing twin shows up as missing.
template <class T>
std::vector<const T*> InLanguage(const T* table, int count, LANGID language)
{
    std::vector<const T*> found;
    for (int i = 0; i < count; ++i)
        if (table[i].language == language)
            found.push_back(&table[i]);
    return found;
}

}  // namespace

TEST(Languages, TheLocaleChoosesGermanForDeAndEnglishOtherwise)
{
    // A null stands for a variable that is not set. "dev" guards against matching just the first
    // two letters. In "fr:de_DE:en" the French entry has no resources and is passed over, so
    // German wins before English is reached; in "fr:it" neither entry has any, so LANG decides.
    // The last case has no locale at all, which counts as C, so LANGUAGE is ignored.
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* language;
        LANGID chosen;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, ZOLT_ENGLISH},
        {nullptr, nullptr, "de_DE.UTF-8", nullptr, ZOLT_GERMAN},
        {nullptr, nullptr, "de", nullptr, ZOLT_GERMAN},
        {nullptr, nullptr, "de_AT@euro", nullptr, ZOLT_GERMAN},
        {nullptr, nullptr, "fr_FR.UTF-8", nullptr, ZOLT_ENGLISH},
        {nullptr, nullptr, "dev", nullptr, ZOLT_ENGLISH},
        // LC_ALL before LC_MESSAGES before LANG; an empty one counts as unset.
        {"C", nullptr, "de_DE.UTF-8", nullptr, ZOLT_ENGLISH},
        {nullptr, "C", "de_DE.UTF-8", nullptr, ZOLT_ENGLISH},
        {"", "", "de_DE.UTF-8", nullptr, ZOLT_GERMAN},
        {"de_CH.UTF-8", "C", "en_US.UTF-8", nullptr, ZOLT_GERMAN},
        {nullptr, "de_DE.UTF-8", "en_GB.UTF-8", nullptr, ZOLT_GERMAN},
        {"POSIX", nullptr, nullptr, "de", ZOLT_ENGLISH},
        {"C.UTF-8", nullptr, nullptr, "de", ZOLT_ENGLISH},
        // LANGUAGE's first entry with resources wins, unless the locale is C.
        {nullptr, nullptr, "en_US.UTF-8", "fr:de_DE:en", ZOLT_GERMAN},
        {nullptr, nullptr, "de_DE.UTF-8", "en_GB:de", ZOLT_ENGLISH},
        {nullptr, nullptr, "de_DE.UTF-8", "fr:it", ZOLT_GERMAN},
        {nullptr, nullptr, nullptr, "de", ZOLT_ENGLISH},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zplat::LanguageFromLocale(c.lcAll, c.lcMessages, c.lang, c.language), c.chosen)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-") << " " << (c.language ? c.language : "-");
}

TEST(Languages, EveryMenuHasAGermanTwinWithTheSameItemsAndKeys)
{
    const auto english = InLanguage(ZoltMenus, ZoltMenuCount, ZOLT_ENGLISH);
    // Without this an empty table would pass, since the loop would have nothing to check.
    ASSERT_FALSE(english.empty());
    for (const RESMENU* menu : english) {
        const RESMENU* german = nullptr;
        for (const RESMENU* m : InLanguage(ZoltMenus, ZoltMenuCount, ZOLT_GERMAN))
            if (std::string(m->name) == menu->name)
                german = m;
        ASSERT_NE(german, nullptr) << menu->name;
        // Must stop the test on a mismatch: the loop below reads both item lists with the same
        // index, and a shorter German list would be read past its end.
        ASSERT_EQ(german->count, menu->count) << menu->name;
        for (int i = 0; i < menu->count; ++i) {
            const RESMENUITEM& e = menu->items[i];
            const RESMENUITEM& g = german->items[i];
            EXPECT_EQ(g.flags, e.flags) << e.text;
            EXPECT_EQ(g.id, e.id) << e.text;
            EXPECT_EQ(ShortcutOf(g.text), ShortcutOf(e.text)) << g.text;
            if (!(e.flags & MF_SEPARATOR)) {
                EXPECT_STRNE(g.text, e.text);
            }
        }
    }
}

TEST(Languages, GermanMenuItemsOfOneDropDownHaveDistinctMnemonics)
{
    // The language is not put back here; ResetBetweenTests does that at the start of the next
    // test.
    SetThreadUILanguage(ZOLT_GERMAN);
    const RESMENU* menu = FindInLanguage(ZoltMenus, ZoltMenuCount, [](const RESMENU&) { return true; });
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->language, ZOLT_GERMAN);
    // The menu is one flat list in which a popup's title is followed by its items. Titles are
    // compared with each other in bar, items in dropDown, which starts empty again at each title.
    // The letter is taken by cutting two bytes after the '&', decoding them and keeping one
    // character: "&Datei" gives "Da", then "d".
    std::set<std::string> bar, dropDown;
    for (int i = 0; i < menu->count; ++i) {
        const std::string text = menu->items[i].text;
        const size_t amp = text.find('&');
        if (menu->items[i].flags & MF_SEPARATOR)
            continue;
        ASSERT_NE(amp, std::string::npos) << text;
        // A mnemonic may be a letter of two bytes (Ü).
        const std::string letter = QString::fromStdString(text.substr(amp + 1, 2)).left(1).toLower().toStdString();
        if (menu->items[i].flags & MF_POPUP) {
            EXPECT_TRUE(bar.insert(letter).second) << text;
            dropDown.clear();
        } else {
            EXPECT_TRUE(dropDown.insert(letter).second) << text;
        }
    }
}

TEST(Languages, EveryStringHasAGermanTwinWithTheSameValuesAndFilters)
{
    const auto english = InLanguage(ZoltStringTables, ZoltStringTableCount, ZOLT_ENGLISH);
    const auto german = InLanguage(ZoltStringTables, ZoltStringTableCount, ZOLT_GERMAN);
    // Index 0 is used from here on, so each language must have exactly one table.
    ASSERT_EQ(english.size(), 1u);
    ASSERT_EQ(german.size(), 1u);
    EXPECT_EQ(german[0]->count, english[0]->count);
    // Twins are found by id, so the two tables may be in different order. The equal counts above
    // also catch a German string that has no English one, as long as ids do not repeat.
    for (int i = 0; i < english[0]->count; ++i) {
        const RESSTRING& e = english[0]->strings[i];
        const RESSTRING* g = nullptr;
        for (int j = 0; j < german[0]->count; ++j)
            if (german[0]->strings[j].id == e.id)
                g = &german[0]->strings[j];
        ASSERT_NE(g, nullptr) << e.id << " " << e.text;
        EXPECT_STRNE(g->text, e.text) << e.id;
        EXPECT_EQ(Conversions(g->text), Conversions(e.text)) << e.id;
        EXPECT_EQ(ShortcutOf(g->text), ShortcutOf(e.text)) << e.id;
        // A filter list keeps its patterns: every second field.
        const std::string et = e.text, gt = g->text;
        // The closing '|' marks a filter list. "Text|*.txt|All|*.*|" splits into four fields, of
        // which those at index 1 and 3 are kept: "*.txt" and "*.*". The names between them are
        // free to be translated.
        if (!et.empty() && et.back() == '|') {
            auto patterns = [](const std::string& list) {
                std::vector<std::string> fields;
                std::stringstream in(list);
                for (std::string field; std::getline(in, field, '|');)
                    fields.push_back(field);
                std::vector<std::string> kept;
                for (size_t f = 1; f < fields.size(); f += 2)
                    kept.push_back(fields[f]);
                return kept;
            };
            EXPECT_EQ(patterns(gt), patterns(et)) << e.id;
        }
    }
}

TEST(Languages, LoadStringReadsTheThreadsLanguageAndFallsBackToEnglish)
{
    char text[256];
    ASSERT_GT(LoadString(nullptr, IDS_ERROR, text, sizeof text), 0);
    EXPECT_STREQ(text, "Error");
    EXPECT_EQ(SetThreadUILanguage(ZOLT_GERMAN), ZOLT_GERMAN);
    // The buffer still holds the previous text, so a call that wrote nothing would fail the
    // comparison that follows.
    LoadString(nullptr, IDS_ERROR, text, sizeof text);
    EXPECT_STREQ(text, "Fehler");
    // A language without resources reads the English ones.
    SetThreadUILanguage(MAKELANGID(0x0C, SUBLANG_DEFAULT));
    LoadString(nullptr, IDS_ERROR, text, sizeof text);
    EXPECT_STREQ(text, "Error");
}

TEST(Languages, EveryDialogHasAGermanTwinWithTheSameControls)
{
    // Controls are paired by position in the template, which also fixes the order in which Tab
    // visits them. Places and sizes are not compared, so the German layout can make room for
    // longer words.
    for (const RESDIALOG* dialog : InLanguage(ZoltDialogs, ZoltDialogCount, ZOLT_ENGLISH)) {
        const RESDIALOG* german = nullptr;
        for (const RESDIALOG* d : InLanguage(ZoltDialogs, ZoltDialogCount, ZOLT_GERMAN))
            if (std::string(d->name) == dialog->name)
                german = d;
        ASSERT_NE(german, nullptr) << dialog->name;
        EXPECT_EQ(german->style, dialog->style) << dialog->name;
        EXPECT_STRNE(german->caption, dialog->caption) << dialog->name;
        ASSERT_EQ(german->count, dialog->count) << dialog->name;
        for (int i = 0; i < dialog->count; ++i) {
            EXPECT_EQ(german->items[i].id, dialog->items[i].id) << dialog->name << " " << i;
            EXPECT_STREQ(german->items[i].windowClass, dialog->items[i].windowClass) << dialog->name << " " << i;
            EXPECT_EQ(german->items[i].style, dialog->items[i].style) << dialog->name << " " << i;
        }
    }
}

TEST(Languages, EveryGermanFormatTakesTheEnglishOnesValuesInOrder)
{
    ASSERT_EQ(ZoltFormatTableCount, 1);
    const RESFORMATTABLE& german = ZoltFormatTables[0];
    EXPECT_EQ(german.language, ZOLT_GERMAN);
    // Holds the English formats met so far. The English text is the key of a twin, so a second
    // entry for the same text would make the choice between them ambiguous.
    std::set<std::string> keys;
    for (int i = 0; i < german.count; ++i) {
        const RESFORMAT& f = german.formats[i];
        EXPECT_TRUE(keys.insert(f.english).second) << "twice: " << f.english;
        // The values are passed by position, so a translation may not reorder them: "%s %d" turned
        // into "%d %s" would read a text's address as a number.
        EXPECT_EQ(Conversions(f.text), Conversions(f.english)) << f.english;
        EXPECT_STRNE(f.text, f.english);
    }
}

TEST(Languages, LoadFormatGivesTheTwinInGermanAndTheFormatItselfOtherwise)
{
    const char* format = "Processing input file: %s";
    // EXPECT_EQ on two char pointers compares addresses, so in English the caller must get back
    // the very pointer it passed. The same holds below for a format without a twin and for null;
    // the German results are compared as text.
    EXPECT_EQ(LoadFormat(format), format);
    SetThreadUILanguage(ZOLT_GERMAN);
    EXPECT_STREQ(LoadFormat(format), "Eingabedatei wird verarbeitet: %s");
    EXPECT_STREQ(LoadFormat(ZoltVersion.companyName), "Die Zolterra-Entwickler");
    const char* unknown = "no twin for this %s";
    EXPECT_EQ(LoadFormat(unknown), unknown);
    EXPECT_EQ(LoadFormat(nullptr), nullptr);
}

// The twins of the usage and help texts are keyed by the texts themselves, so
// a changed English text keeps its twin: each option and command the English
// names is named by the German too.
TEST(Languages, TheGermanHelpNamesEveryOptionTheEnglishNames)
{
    // The first group is what may stand before a name, the second the name itself: "[-q" gives
    // "-q". The word boundary at the end keeps "encoded" from counting as the command encode.
    // Names are gathered in a set, so their order and number of mentions may differ between the
    // languages.
    static const std::regex option(R"re((^|[ ,\[|])(--?[a-z][a-z-]*|encode|decode)\b)re");
    auto named = [](const char* text) {
        std::set<std::string> found;
        const std::string all = text;
        for (auto it = std::sregex_iterator(all.begin(), all.end(), option); it != std::sregex_iterator(); ++it)
            found.insert((*it)[2].str());
        return found;
    };
    SetThreadUILanguage(ZOLT_GERMAN);
    for (const char* text : {ConsoleUsage, ConsoleHelp, WindowUsage}) {
        const char* german = LoadFormat(text);
        // Compares addresses: the same pointer would mean that no twin was found, and the next
        // check would then compare the English text with itself.
        EXPECT_NE(german, text);
        EXPECT_EQ(named(german), named(text)) << german;
    }
    SetThreadUILanguage(0);
}

// Every format the sources pass to the calls that log, print or word a text
// (and the console's usage and help texts) has its German twin: a text added
// later without one shows up here.
TEST(Languages, EveryFormatInTheSourcesHasAGermanTwin)
{
    namespace fs = std::filesystem;
    // Each alternative ends where the format's opening quote is expected, so the end of the match
    // is where reading the literals begins. A new function that takes a format must be added here,
    // or its texts go unchecked.
    static const std::regex call(
        R"re((\bSay\(\s*host\s*,\s*|\bLogLine\(\s*|\bWords\(\s*|\bLoadFormat\(\s*|\bFailed\(\s*|const char \w*(Usage|Help)\[\]\s*=\s*))re");
    // Anchored at the start, so it takes a literal only if nothing but white space comes before
    // it. Inside the quotes a backslash takes the next character with it, so an escaped quote does
    // not end the literal.
    static const std::regex literal(R"re(^\s*"((?:[^"\\]|\\.)*)")re");
    // Formats without two letters in a row, such as "%s: %d", hold no words to translate and need
    // no twin.
    static const std::regex letters("[A-Za-z]{2}");
    std::set<std::string> twins;
    for (int i = 0; i < ZoltFormatTables[0].count; ++i)
        twins.insert(ZoltFormatTables[0].formats[i].english);
    // The sources hold escapes as typed, while the twins' keys were compiled, so the two must be
    // brought to one form. A backslash and n become a line break; other characters, such as a
    // quote or a second backslash, stand for themselves. Numeric escapes are not decoded.
    auto unescape = [](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\\' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            const char c = text[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        }
        return out;
    };
    int seen = 0;
    std::vector<std::string> missing;
    // The list is kept by hand, so a new source folder must be added to be searched. A folder that
    // does not exist makes the iterator throw, which fails the test.
    for (const char* folder : {"app", "cli", "console", "jobs", "log", "settings", "platform", "res"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZOLT_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h")
                continue;
            std::ifstream in(entry.path());
            // Read as one string because a call and its literals can run over several lines. It
            // must outlive the loop, whose iterators point into it.
            const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it) {
                // The adjacent literals that follow make one format.
                std::string format;
                auto at = source.begin() + it->position() + it->length();
                std::smatch piece;
                // In "Wrote " "%d files" the first round takes "Wrote ", the second adds "%d
                // files", and the comma or bracket after them ends the loop. A call that passes a
                // variable yields an empty format and is skipped below.
                while (std::regex_search(at, source.end(), piece, literal)) {
                    format += unescape(piece[1].str());
                    at = piece[0].second;
                }
                if (format.empty() || !std::regex_search(format, letters))
                    continue;
                ++seen;
                if (!twins.count(format))
                    missing.push_back(entry.path().filename().string() + ": " + format);
            }
        }
    }
    // Guards the search itself: if the patterns or the folders stopped matching, nothing would be
    // missing and the test would pass without having checked anything.
    EXPECT_GT(seen, 100);
    // The misses are gathered and listed together with their file names, so that one run shows all
    // the texts still to be translated.
    EXPECT_TRUE(missing.empty()) << [&] {
        std::string all;
        for (const std::string& m : missing)
            all += m + "\n";
        return all;
    }();
}
