// The user's language from the locale, the thread's language the resources
// are read in, and the catalog of formats in that language.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/internal.h"
#include "platform/resource.h"

namespace {

LANGID ThreadLanguage = 0;  // 0: the user's

bool Empty(const char* value)
{
    return !value || !*value;
}

// "de", "de_AT", "de.UTF-8", "de@euro": the language part is the one before
// any territory, code set or modifier.
bool LanguageIs(std::string_view name, std::string_view language)
{
    if (name.substr(0, language.size()) != language) return false;
    return name.size() == language.size() || std::strchr("_.@", name[language.size()]);
}

LANGID LanguageOfName(std::string_view name)
{
    return LanguageIs(name, "de") ? ZOLT_GERMAN : ZOLT_ENGLISH;
}

}  // namespace

LANGID zplat::LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang,
                                 const char* language)
{
    const char* locale = !Empty(lcAll) ? lcAll : !Empty(lcMessages) ? lcMessages : !Empty(lang) ? lang : "C";
    const std::string_view name = locale;
    // The C locale speaks English whatever LANGUAGE lists, as gettext does.
    if (LanguageIs(name, "C") || name == "POSIX") return ZOLT_ENGLISH;
    if (!Empty(language)) {
        // The first entry with resources of its own wins.
        std::string_view list = language;
        while (!list.empty()) {
            const size_t colon = list.find(':');
            const std::string_view entry = list.substr(0, colon);
            if (LanguageIs(entry, "de")) return ZOLT_GERMAN;
            if (LanguageIs(entry, "en")) return ZOLT_ENGLISH;
            list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        }
    }
    return LanguageOfName(name);
}

LANGID GetUserDefaultUILanguage()
{
    static const LANGID user = zplat::LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                                         std::getenv("LANG"), std::getenv("LANGUAGE"));
    return user;
}

LANGID GetThreadUILanguage()
{
    return ThreadLanguage ? ThreadLanguage : GetUserDefaultUILanguage();
}

LANGID SetThreadUILanguage(LANGID language)
{
    ThreadLanguage = language;
    return GetThreadUILanguage();
}

LPCSTR LoadFormat(LPCSTR english)
{
    if (!english) return english;
    const WORD wanted = PRIMARYLANGID(GetThreadUILanguage());
    if (wanted == LANG_ENGLISH) return english;
    // Built at the first look-up, once for every thread: a log line costs
    // one hash.
    static const auto maps = [] {
        std::unordered_map<WORD, std::unordered_map<std::string_view, const char*>> built;
        for (int t = 0; t < ZoltFormatTableCount; ++t) {
            const RESFORMATTABLE& table = ZoltFormatTables[t];
            auto& map = built[PRIMARYLANGID(table.language)];
            if (map.empty())
                for (int i = 0; i < table.count; ++i) map.emplace(table.formats[i].english, table.formats[i].text);
        }
        return built;
    }();
    const auto map = maps.find(wanted);
    if (map != maps.end()) {
        const auto found = map->second.find(english);
        return found == map->second.end() ? english : found->second;
    }
    return english;
}
