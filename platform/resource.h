// The shape of the program's resources as the API layer reads them: menus,
// accelerator tables, strings, icons, dialog templates and the version block,
// kept as constant tables in res/ in place of a compiled resource script.
// Menus, strings, dialogs and the log's formats come in languages: the
// layer reads those of the thread's language and falls back to English.
#pragma once

#include "platform/winapi.h"

// A menu is a list of items in order. An item with MF_POPUP opens a drop-down
// menu holding the items that follow it, up to and including the next item
// with MF_END; the last drop-down carries MF_END as well. MF_HELP on a
// drop-down places it at the right end of the menu bar.
struct RESMENUITEM {
    UINT flags;
    UINT id;
    const char* text;
};
struct RESMENU {
    LANGID language;
    const char* name;
    const RESMENUITEM* items;
    int count;
};

struct RESACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
struct RESACCELTABLE {
    const char* name;
    const RESACCEL* entries;
    int count;
};

struct RESSTRING {
    UINT id;
    const char* text;
};
struct RESSTRINGTABLE {
    LANGID language;
    const RESSTRING* strings;
    int count;
};

// A catalog of the printf formats the program logs and prints, each English
// format with its twin, which takes the same conversions in the same order.
struct RESFORMAT {
    const char* english;
    const char* text;
};
struct RESFORMATTABLE {
    LANGID language;
    const RESFORMAT* formats;
    int count;
};

// An icon as XPM rows: the header row, the colour rows, then one row per line;
// its name is what assistive technology reads for the picture.
struct RESICON {
    UINT id;
    const char* const* xpm;
    const char* name;
};

// A dialog template: positions and sizes in dialog units.
struct RESDLGITEM {
    int id;
    const char* windowClass;  // "BUTTON" or "STATIC"
    const char* text;         // for an SS_ICON control: "#301", the icon's number
    short x, y, cx, cy;
    DWORD style;
};
struct RESDIALOG {
    LANGID language;
    const char* name;
    DWORD style;
    short x, y, cx, cy;
    const char* caption;
    int pointSize;
    const char* faceName;
    const RESDLGITEM* items;
    int count;
};

struct RESVERSION {
    WORD fileVersion[4];
    WORD productVersion[4];
    WORD language;
    WORD codePage;
    const char* companyName;
    const char* fileDescription;
    const char* fileVersionText;
    const char* internalName;
    const char* legalCopyright;
    const char* originalFilename;
    const char* productName;
    const char* productVersionText;
};

// Defined in res/.
extern const RESMENU ZoltMenus[];
extern const int ZoltMenuCount;
extern const RESACCELTABLE ZoltAccelTables[];
extern const int ZoltAccelTableCount;
extern const RESSTRINGTABLE ZoltStringTables[];
extern const int ZoltStringTableCount;
extern const RESFORMATTABLE ZoltFormatTables[];
extern const int ZoltFormatTableCount;
extern const RESICON ZoltIcons[];
extern const int ZoltIconCount;
extern const RESDIALOG ZoltDialogs[];
extern const int ZoltDialogCount;
extern const RESVERSION ZoltVersion;

// The languages' numbers the tables use.
#define ZOLT_ENGLISH MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT)
#define ZOLT_GERMAN MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT)

// Of the resources that match, the one in the thread's language, else the
// English one; nullptr when neither is there.
template <class T, class Match>
const T* FindInLanguage(const T* table, int count, Match match)
{
    const WORD wanted = PRIMARYLANGID(GetThreadUILanguage());
    const T* english = nullptr;
    for (int i = 0; i < count; ++i) {
        if (!match(table[i])) continue;
        const WORD language = PRIMARYLANGID(table[i].language);
        if (language == wanted) return &table[i];
        if (language == LANG_ENGLISH) english = &table[i];
    }
    return english;
}
