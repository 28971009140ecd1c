// The dialog templates: the About box and the three preference dialogs, in
// English and German.
// Positions and sizes are in dialog units; the order of the controls is the
// tab order. Controls keep a gap between them, with room for a check box to
// grow when the desktop's stand-in font runs wider.
#include "platform/resource.h"
#include "res/ids.h"

namespace {

// Defines four dialogs as static data, once in English and once in German. Each array holds a
// dialog's controls as id, window class, text, position, size and style, and ZoltDialogs ties it
// to a language, a dialog name, a frame and a font. The two language versions of a dialog use the
// same name and the same control ids in the same order, so that code addressing a control by id
// works in either language. Nothing is computed at run time; Count takes the number of controls
// from the arrays themselves.
const RESDLGITEM AboutItems[] = {
    {-1, "STATIC", "#301", 101, 10, 18, 20, WS_CHILD | WS_VISIBLE | SS_ICON},
    // Three lines, each within the 150 units of the text's width; the box
    // puts in the version block's when it opens.
    {IDC_ABOUTTEXT, "STATIC", "Zolterra\n\rCopyright (C) 2026\n\rThe Zolterra developers", 35, 40, 150, 26, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER},
    {IDOK, "BUTTON", "OK", 85, 80, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
};

// OK and Cancel stand first although they are drawn on the right, so the Tab key visits them
// before the boxes. The boxes end at x = 110 and the buttons begin at 142, which leaves 32 units
// for wider text. Rows are 14 units apart and 12 high. BS_AUTOCHECKBOX makes a box toggle itself
// on a click, so the dialog's code needs only to set and read its state.
const RESDLGITEM DecodeItems[] = {
    {IDOK, "BUTTON", "OK", 142, 10, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {IDCANCEL, "BUTTON", "Cancel", 142, 30, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {IDC_BOX1, "BUTTON", "Launch Decoded File", 20, 10, 90, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {IDC_BOX2, "BUTTON", "Verify Size", 20, 24, 90, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {IDC_BOX3, "BUTTON", "Verify Checksums", 20, 38, 90, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
};

// IDC_BOX1 to IDC_BOX3 are the ids of the decode dialog too, with other meanings: box 1 writes the
// encoding table here and launches the decoded file there. WS_GROUP on uuencode opens the radio
// group, and WS_GROUP on the lines label ends it, so choosing one format clears the other three
// and touches nothing else. A new format belongs between these two controls, without WS_GROUP.
// ES_NUMBER stops the typing of anything but digits, but sets no upper limit.
const RESDLGITEM EncodeItems[] = {
    {IDOK, "BUTTON", "OK", 142, 10, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {IDCANCEL, "BUTTON", "Cancel", 142, 30, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {IDC_BOX1, "BUTTON", "Write Encoding Table", 20, 10, 90, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {IDC_BOX2, "BUTTON", "Write Size Record", 20, 24, 90, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {IDC_BOX3, "BUTTON", "Use BackQuotes For Spaces", 20, 38, 100, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    // The Format choice, a group of its own below the boxes.
    {-1, "STATIC", "Format:", 20, 55, 60, 9, WS_CHILD | WS_VISIBLE | SS_LEFT},
    {IDC_FORMATUU, "BUTTON", "uuencode", 20, 66, 55, 12, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
    {IDC_FORMATXX, "BUTTON", "xxencode", 80, 66, 55, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON},
    {IDC_FORMATBASE64, "BUTTON", "base64", 20, 80, 55, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON},
    {IDC_FORMATYENC, "BUTTON", "yEnc", 80, 80, 55, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON},
    // The lines of each part of a text, a group of its own below the formats.
    {-1, "STATIC", "Lines Per Part (0: one text):", 20, 98, 120, 9, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
    {IDC_PARTLINES, "EDIT", "", 142, 96, 50, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER},
};

// No control here has WS_GROUP, so all four form one group, and the two radio buttons exclude each
// other because no group starts between them. WS_GROUP on the second one would let both be on at
// once.
const RESDLGITEM DragDropItems[] = {
    {IDOK, "BUTTON", "OK", 148, 6, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {IDCANCEL, "BUTTON", "Cancel", 148, 24, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {IDC_DROPDECODE, "BUTTON", "Decode Files", 45, 10, 55, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON},
    {IDC_DROPENCODE, "BUTTON", "Encode Files", 45, 25, 55, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON},
};

// Positions, sizes and ids equal those of the English box; only the last line of the text differs.
// That line is also the German twin of "The Zolterra developers" in res/formats.cpp, so the two
// should change together.
const RESDLGITEM GermanAboutItems[] = {
    {-1, "STATIC", "#301", 101, 10, 18, 20, WS_CHILD | WS_VISIBLE | SS_ICON},
    {IDC_ABOUTTEXT, "STATIC", "Zolterra\n\rCopyright (C) 2026\n\rDie Zolterra-Entwickler", 35, 40, 150, 26, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER},
    {IDOK, "BUTTON", "OK", 85, 80, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
};

// The German boxes are wider for the longer words; the buttons move right.
const RESDLGITEM GermanDecodeItems[] = {
    {IDOK, "BUTTON", "OK", 152, 10, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {IDCANCEL, "BUTTON", "Abbrechen", 152, 30, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {IDC_BOX1, "BUTTON", "Dekodierte Datei öffnen", 20, 10, 110, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {IDC_BOX2, "BUTTON", "Größe prüfen", 20, 24, 110, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {IDC_BOX3, "BUTTON", "Prüfsummen prüfen", 20, 38, 110, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
};

// The check boxes are 120 units wide and end at x = 140, and the buttons start at 162, which keeps
// the 22 units that the widest English box has before its buttons (120 to 142). The format names
// are the same in both languages, so their rows keep the English places. The lines label ends at
// 130 and its field starts at 132. The group boundaries must stay as in the English list.
const RESDLGITEM GermanEncodeItems[] = {
    {IDOK, "BUTTON", "OK", 162, 10, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {IDCANCEL, "BUTTON", "Abbrechen", 162, 30, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {IDC_BOX1, "BUTTON", "Kodiertabelle schreiben", 20, 10, 120, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {IDC_BOX2, "BUTTON", "Größenangabe schreiben", 20, 24, 120, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {IDC_BOX3, "BUTTON", "Backquotes statt Leerzeichen", 20, 38, 120, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {-1, "STATIC", "Format:", 20, 55, 60, 9, WS_CHILD | WS_VISIBLE | SS_LEFT},
    {IDC_FORMATUU, "BUTTON", "uuencode", 20, 66, 55, 12, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
    {IDC_FORMATXX, "BUTTON", "xxencode", 80, 66, 55, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON},
    {IDC_FORMATBASE64, "BUTTON", "base64", 20, 80, 55, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON},
    {IDC_FORMATYENC, "BUTTON", "yEnc", 80, 80, 55, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON},
    {-1, "STATIC", "Zeilen je Teil (0: ein Text):", 20, 98, 110, 9, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
    {IDC_PARTLINES, "EDIT", "", 132, 96, 40, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER},
};

// The longer words fit without a wider dialog: the radio buttons start at 35 instead of 45 and are
// 80 wide, so they end at 115, still 33 units short of the buttons at 148.
const RESDLGITEM GermanDragDropItems[] = {
    {IDOK, "BUTTON", "OK", 148, 6, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {IDCANCEL, "BUTTON", "Abbrechen", 148, 24, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {IDC_DROPDECODE, "BUTTON", "Dateien dekodieren", 35, 10, 80, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON},
    {IDC_DROPENCODE, "BUTTON", "Dateien kodieren", 35, 25, 80, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON},
};

// Deduces the length from the array's type, so it takes only a real array; a pointer does not
// compile. Count(EncodeItems) gives 12, and a control added to that list raises it without another
// edit.
template <size_t N>
constexpr int Count(const RESDLGITEM (&)[N])
{
    // The cast makes the step from size_t to int explicit; the lists are far too short for it to
    // lose anything.
    return static_cast<int>(N);
}

// Shared by the preference dialogs of both languages. WS_SYSMENU gives the caption a close button,
// which the About box does without. DS_SETFONT says that the template names a font; dialog units
// are measured from that font, so another face or size rescales the whole layout.
constexpr DWORD PrefsStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

}  // namespace

// A row is identified by language and name together, so a name occurs once for each language, and
// a new dialog needs a row in both. The controls and their count must come from the same array: a
// count taken from a longer list would read past the end, one from a shorter list would drop
// controls. Each height leaves room below the lowest control: in Encode_Prefs the field for the
// lines ends at 96 + 12 = 108 of 116.
const RESDIALOG ZoltDialogs[] = {
    {ZOLT_ENGLISH, "AboutBox", WS_POPUP | WS_CAPTION | DS_SETFONT, 40, 40, 220, 107, "About Zolterra", 8,
     "MS Sans Serif", AboutItems, Count(AboutItems)},
    {ZOLT_ENGLISH, "Decode_Prefs", PrefsStyle, 7, 20, 200, 57, "Decode Preferences", 8, "Arial", DecodeItems,
     Count(DecodeItems)},
    {ZOLT_ENGLISH, "Encode_Prefs", PrefsStyle, 7, 20, 200, 116, "Encode Preferences", 8, "Arial", EncodeItems,
     Count(EncodeItems)},
    {ZOLT_ENGLISH, "DragDropPrefs", PrefsStyle, 34, 42, 207, 47, "Drag Drop Action", 8, "Arial", DragDropItems,
     Count(DragDropItems)},
    {ZOLT_GERMAN, "AboutBox", WS_POPUP | WS_CAPTION | DS_SETFONT, 40, 40, 220, 107, "Über Zolterra", 8,
     "MS Sans Serif", GermanAboutItems, Count(GermanAboutItems)},
    {ZOLT_GERMAN, "Decode_Prefs", PrefsStyle, 7, 20, 210, 57, "Einstellungen zum Dekodieren", 8, "Arial",
     GermanDecodeItems, Count(GermanDecodeItems)},
    {ZOLT_GERMAN, "Encode_Prefs", PrefsStyle, 7, 20, 220, 116, "Einstellungen zum Kodieren", 8, "Arial",
     GermanEncodeItems, Count(GermanEncodeItems)},
    {ZOLT_GERMAN, "DragDropPrefs", PrefsStyle, 34, 42, 207, 47, "Aktion beim Ablegen", 8, "Arial",
     GermanDragDropItems, Count(GermanDragDropItems)},
};
// Works only here, where ZoltDialogs is a complete array; elsewhere the table needs this number
// beside it. It is 8 now, four dialogs in two languages, and follows the table.
const int ZoltDialogCount = static_cast<int>(sizeof ZoltDialogs / sizeof ZoltDialogs[0]);
