// The menu, the accelerator table, the string tables and the version block;
// the menu and the strings in English and German.
#include "platform/resource.h"
#include "res/ids.h"

namespace {

// Holds the program's menus, keys, texts and version data as constant tables. Menus, keys and
// strings are arrays private to the file; the tables outside the namespace pair each with a
// language or a name and with its length, so a reader needs only those tables and their counts.
// The numbers of res/ids.h tie the parts together: a menu item and its key carry the same command.
// A menu array is flat: the rows after an MF_POPUP row are its submenu up to the row with MF_END,
// as IDM_EXIT closes File, while MF_END on Help itself closes the bar.
const RESMENUITEM MainMenuItems[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, IDM_DECODE, "&Decode...\tCtrl+O"},
    {MF_STRING, IDM_ENCODE, "&Encode...\tCtrl+E"},
    {MF_STRING | MF_GRAYED, IDM_STOP, "&Stop\tEsc"},
    {MF_SEPARATOR, 0, ""},
    {MF_STRING | MF_END, IDM_EXIT, "E&xit\tCtrl+Q"},
    {MF_POPUP, 0, "&Preferences"},
    {MF_STRING, IDM_DECODEPREFS, "&Decode..."},
    {MF_STRING, IDM_ENCODEPREFS, "&Encode..."},
    {MF_SEPARATOR, 0, ""},
    {MF_STRING, IDM_DRAGDROPPREFS, "D&rag Drop..."},
    {MF_SEPARATOR, 0, ""},
    {MF_STRING | MF_END, IDM_OUTDIR, "&Output Directory..."},
    {MF_POPUP | MF_HELP | MF_END, 0, "&Help"},
    {MF_STRING, IDM_HELPINDEX, "&Index\tF1"},
    {MF_SEPARATOR, 0, ""},
    {MF_STRING | MF_END, IDM_ABOUT, "&About Zolterra..."},
};

// The shortcuts as a German desktop writes them; the keys are the table's.
const RESMENUITEM GermanMenuItems[] = {
    {MF_POPUP, 0, "&Datei"},
    {MF_STRING, IDM_DECODE, "&Dekodieren...\tStrg+O"},
    {MF_STRING, IDM_ENCODE, "&Kodieren...\tStrg+E"},
    {MF_STRING | MF_GRAYED, IDM_STOP, "&Anhalten\tEsc"},
    {MF_SEPARATOR, 0, ""},
    {MF_STRING | MF_END, IDM_EXIT, "&Beenden\tStrg+Q"},
    {MF_POPUP, 0, "&Einstellungen"},
    {MF_STRING, IDM_DECODEPREFS, "&Dekodieren..."},
    {MF_STRING, IDM_ENCODEPREFS, "&Kodieren..."},
    {MF_SEPARATOR, 0, ""},
    {MF_STRING, IDM_DRAGDROPPREFS, "&Ziehen und Ablegen..."},
    {MF_SEPARATOR, 0, ""},
    {MF_STRING | MF_END, IDM_OUTDIR, "&Ausgabeordner..."},
    {MF_POPUP | MF_HELP | MF_END, 0, "&Hilfe"},
    {MF_STRING, IDM_HELPINDEX, "&Inhalt\tF1"},
    {MF_SEPARATOR, 0, ""},
    {MF_STRING | MF_END, IDM_ABOUT, "Ü&ber Zolterra..."},
};

// FVIRTKEY makes the second field a virtual-key code, so letters must be capitals: 'C' is the C
// key, but 'c' is 0x63, the code of VK_NUMPAD3. Rows without FCONTROL match only when Ctrl is up.
// The "Ctrl+O" after a tab in a menu text is a label and binds nothing, so a changed key also
// needs its label changed in both languages; Ctrl+C has its label in the IDS_COPYLOG strings.
const RESACCEL MainAccels[] = {
    {FVIRTKEY | FNOINVERT, VK_F1, IDM_HELPINDEX},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'C', IDM_COPYLOG},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'O', IDM_DECODE},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'E', IDM_ENCODE},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'Q', IDM_EXIT},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'V', IDM_PASTE},
    {FVIRTKEY | FNOINVERT, VK_ESCAPE, IDM_STOP},
};

}  // namespace

// Both rows bear the same name and differ only in language, so a menu is picked by the two
// together. The lengths come from the arrays, 17 rows each here. The two menus should keep the
// same commands, since a command left out of one can't be chosen from the bar in that language.
const RESMENU ZoltMenus[] = {
    {ZOLT_ENGLISH, "ZOLT_MENU", MainMenuItems, static_cast<int>(sizeof MainMenuItems / sizeof MainMenuItems[0])},
    {ZOLT_GERMAN, "ZOLT_MENU", GermanMenuItems, static_cast<int>(sizeof GermanMenuItems / sizeof GermanMenuItems[0])},
};
const int ZoltMenuCount = static_cast<int>(sizeof ZoltMenus / sizeof ZoltMenus[0]);

// The keys go by the menu's name but have no language field: this one table serves the English and
// the German menu alike.
const RESACCELTABLE ZoltAccelTables[] = {
    {"ZOLT_MENU", MainAccels, static_cast<int>(sizeof MainAccels / sizeof MainAccels[0])},
};
// Unlike the menu count this is a plain number, to be raised by hand with a second table.
const int ZoltAccelTableCount = 1;

namespace {

// Rows are found by their number, not their place: IDS_LOG_FILTER is 3 yet stands before 501. A
// filter alternates label and pattern, each closed by a bar, so IDS_UUE_FILTER holds three pairs,
// the middle one with nine patterns joined by semicolons. Adjacent literals join into one string;
// a comma between them would start another field. IDS_NOTIFY_FAILED opens with a line break so
// that it can follow another notification text.
const RESSTRING EnglishStrings[] = {
    {IDS_ALLFILES_FILTER, "All Files (*.*)|*.*|"},
    {IDS_UUE_FILTER,
     "UUEncoded files (*.uue)|*.uue|"
     "Mail, news and other encodings (*.eml *.mbox *.mbx *.nws *.yenc *.ntx *.b64 *.xxe *.uu)|"
     "*.eml;*.mbox;*.mbx;*.nws;*.yenc;*.ntx;*.b64;*.xxe;*.uu|"
     "All Files (*.*)|*.*|"},
    {IDS_LOG_FILTER, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|"},
    {IDS_HELP1,
     "This application will accept UUencoded files and decode them to the specified output "
     "file directory, or to the input directory, if the output directory has not been "
     "specified.\n\r\n\r"},
    {IDS_HELP2,
     "To UUencode files for transmission, Use File/Encode. Encoded file will be written to "
     "the output file directory.\n\r\n\r"},
    {IDS_HELP3,
     "To use Drag and Drop, drag the files to encode or decode from File Manager, and drop "
     "them onto the window area of this program, or its icon if minimized."},
    {IDS_HELPTITLE, "How To Use Zolterra"},
    {IDS_OUTDIRTITLE, "Select Output Directory"},
    {IDS_BESIDEINPUT, "&Input Directory"},
    {IDS_EXISTSTITLE, "%s exists: save as"},
    {IDS_LATENAMETITLE, "Save As: the name was taken meanwhile"},
    {IDS_CANNOTWRITE, "Cannot open file for write: %s."},
    {IDS_ERROR, "Error"},
    {IDS_RUNPROGRAM, "%s is a program. Do you want to run it?"},
    {IDS_STOPTOCLOSE, "A job is running. Stop it and close Zolterra?"},
    {IDS_COPYLOG, "&Copy All\tCtrl+C"},
    {IDS_SAVELOG, "&Save Log As..."},
    {IDS_OPENOUTFOLDER, "&Open Output Folder"},
    {IDS_SAVELOGTITLE, "Save Log As"},
    {IDS_NOTIFY_TITLE, "Decoded %s"},
    {IDS_NOTIFY_WRITTEN, "Files written: %d\nFolder: %s"},
    {IDS_NOTIFY_NONE, "No file written."},
    {IDS_NOTIFY_FAILED, "\nSome sections failed."},
    {IDS_NOTIFY_SHOWLOG, "Show Log"},
};

// Carries the same 24 numbers as the English table; a new string belongs in both. Words may move
// around a placeholder, as "Decoded %s" becomes "%s dekodiert", but the kinds and order of
// placeholders must match: IDS_NOTIFY_WRITTEN takes %d and then %s in either language. In the
// filters only the labels are translated, and the pairs keep their order, so a filter's position
// means the same in both.
const RESSTRING GermanStrings[] = {
    {IDS_ALLFILES_FILTER, "Alle Dateien (*.*)|*.*|"},
    {IDS_UUE_FILTER,
     "UU-kodierte Dateien (*.uue)|*.uue|"
     "Mail, News und andere Kodierungen (*.eml *.mbox *.mbx *.nws *.yenc *.ntx *.b64 *.xxe *.uu)|"
     "*.eml;*.mbox;*.mbx;*.nws;*.yenc;*.ntx;*.b64;*.xxe;*.uu|"
     "Alle Dateien (*.*)|*.*|"},
    {IDS_LOG_FILTER, "Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*|"},
    {IDS_HELP1,
     "Dieses Programm nimmt UU-kodierte Dateien an und dekodiert sie in den eingestellten "
     "Ausgabeordner oder, wenn kein Ausgabeordner eingestellt ist, in den Ordner der "
     "Eingabedatei.\n\r\n\r"},
    {IDS_HELP2,
     "Um Dateien für die Übertragung zu kodieren, wählen Sie Datei/Kodieren. Die "
     "kodierte Datei wird in den Ausgabeordner geschrieben.\n\r\n\r"},
    {IDS_HELP3,
     "Um Dateien mit Ziehen und Ablegen zu kodieren oder zu dekodieren, ziehen Sie sie aus der "
     "Dateiverwaltung und legen Sie sie im Fenster dieses Programms ab oder, wenn es "
     "minimiert ist, auf seinem Symbol."},
    {IDS_HELPTITLE, "So benutzen Sie Zolterra"},
    {IDS_OUTDIRTITLE, "Ausgabeordner wählen"},
    {IDS_BESIDEINPUT, "&Ordner der Eingabedatei"},
    {IDS_EXISTSTITLE, "%s ist vorhanden: speichern unter"},
    {IDS_LATENAMETITLE, "Speichern unter: der Name wurde inzwischen vergeben"},
    {IDS_CANNOTWRITE, "Die Datei kann nicht zum Schreiben geöffnet werden: %s."},
    {IDS_ERROR, "Fehler"},
    {IDS_RUNPROGRAM, "%s ist ein Programm. Möchten Sie es ausführen?"},
    {IDS_STOPTOCLOSE, "Ein Auftrag läuft. Anhalten und Zolterra schließen?"},
    {IDS_COPYLOG, "Alles &kopieren\tStrg+C"},
    {IDS_SAVELOG, "Protokoll &speichern unter..."},
    {IDS_OPENOUTFOLDER, "Ausgabeordner ö&ffnen"},
    {IDS_SAVELOGTITLE, "Protokoll speichern unter"},
    {IDS_NOTIFY_TITLE, "%s dekodiert"},
    {IDS_NOTIFY_WRITTEN, "Geschriebene Dateien: %d\nOrdner: %s"},
    {IDS_NOTIFY_NONE, "Keine Datei geschrieben."},
    {IDS_NOTIFY_FAILED, "\nEinige Abschnitte sind fehlgeschlagen."},
    {IDS_NOTIFY_SHOWLOG, "Protokoll zeigen"},
};

}  // namespace

const RESSTRINGTABLE ZoltStringTables[] = {
    {ZOLT_ENGLISH, EnglishStrings, static_cast<int>(sizeof EnglishStrings / sizeof EnglishStrings[0])},
    {ZOLT_GERMAN, GermanStrings, static_cast<int>(sizeof GermanStrings / sizeof GermanStrings[0])},
};
// Follows from the array, so a row for a further language is counted without a change here.
const int ZoltStringTableCount = static_cast<int>(sizeof ZoltStringTables / sizeof ZoltStringTables[0]);

// The fields are set by position, and neighbouring strings swapped by mistake would still compile.
// The version stands here four times, in two groups of numbers and in the texts "1.00" and
// "1.0.0"; nothing derives one from another, so a new version means changing each.
const RESVERSION ZoltVersion = {
    {1, 0, 0, 0},
    {1, 0, 0, 0},
    0x0409,
    1252,
    "The Zolterra developers",
    "Zolterra uuencoder and decoder",
    "1.00",
    "ZOLTWORK",
    "Copyright (C) 2026 The Zolterra developers",
    "ZOLTWORK.EXE",
    "Zolterra",
    "1.0.0",
};
