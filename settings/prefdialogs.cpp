// The dialog procedures of the About box and the three preference dialogs.
// A preference dialog stores only the switches (and the Format choice)
// whose controls the user clicked, and only on OK.
#include <algorithm>
#include <climits>
#include <string>

#include "platform/resource.h"
#include "res/ids.h"
#include "settings/settings.h"

namespace {

// A box of a preference dialog, in the order in which OK stores them.
struct PrefBox {
    int id;
    int* value;
    const char* key;
};

const PrefBox DecodeBoxes[] = {
    {IDC_BOX1, &Settings.LaunchDecoded, "LaunchDecoded"},
    {IDC_BOX2, &Settings.CheckFileSize, "CheckFileSize"},
    {IDC_BOX3, &Settings.TestCheckSum, "TestCheckSum"},
};
const PrefBox EncodeBoxes[] = {
    {IDC_BOX2, &Settings.WriteFileSize, "WriteFileSize"},
    {IDC_BOX3, &Settings.UseBackQuote, "UseBackQuote"},
    {IDC_BOX1, &Settings.WriteTable, "WriteTable"},
};
constexpr int PrefBoxCount = 3;

// Clicked flags, by box id less IDC_BOX1.
int DecodeClicked[PrefBoxCount];
int EncodeClicked[PrefBoxCount];

int DragDropChoiceMade;
int DragDropChoice;

// The Format choice's buttons.
struct FormatButton {
    int id;
    EncodeFormat format;
};
const FormatButton FormatButtons[] = {
    {IDC_FORMATUU, EncodeFormat::Uu},
    {IDC_FORMATXX, EncodeFormat::Xx},
    {IDC_FORMATBASE64, EncodeFormat::Base64},
    {IDC_FORMATYENC, EncodeFormat::Yenc},
};
int FormatChoiceMade;
EncodeFormat FormatChoice;

bool IsPrefBox(int id)
{
    return id >= IDC_BOX1 && id < IDC_BOX1 + PrefBoxCount;
}

BOOL InitPrefBoxes(HWND dialog, const PrefBox* boxes, int* clicked)
{
    for (int i = 0; i < PrefBoxCount; ++i) {
        clicked[i] = 0;
        CheckDlgButton(dialog, boxes[i].id, *boxes[i].value != 0 ? 1 : 0);
    }
    return TRUE;
}

// Any command from a box counts as a click; OK stores the clicked boxes,
// then what storeMore stores.
BOOL PrefsCommand(HWND dialog, int id, const PrefBox* boxes, int* clicked, void (*storeMore)() = nullptr)
{
    if (IsPrefBox(id)) {
        clicked[id - IDC_BOX1] = 1;
        return FALSE;
    }
    if (id == IDOK) {
        for (int i = 0; i < PrefBoxCount; ++i) {
            if (!clicked[boxes[i].id - IDC_BOX1])
                continue;
            *boxes[i].value = IsDlgButtonChecked(dialog, boxes[i].id) ? 1 : 0;
            WriteSwitch(boxes[i].key, *boxes[i].value);
        }
        if (storeMore)
            storeMore();
        EndDialog(dialog, 0);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// The dialog being run: OK reads its lines per part.
HWND EncodeDialog;

BOOL InitEncode(HWND dialog)
{
    EncodeDialog = dialog;
    FormatChoiceMade = 0;
    for (const FormatButton& button : FormatButtons)
        CheckDlgButton(dialog, button.id, Settings.Format == button.format ? 1 : 0);
    SetDlgItemInt(dialog, IDC_PARTLINES, static_cast<UINT>(Settings.PartLines), FALSE);
    return InitPrefBoxes(dialog, EncodeBoxes, EncodeClicked);
}

// A click on a Format button, the one clicked last, which OK stores.
bool FormatClicked(int id)
{
    for (const FormatButton& button : FormatButtons)
        if (id == button.id) {
            FormatChoice = button.format;
            FormatChoiceMade = 1;
            return true;
        }
    return false;
}

// The lines per part, stored when they changed. A field left empty is 0,
// one text; so is a count too large to read, and the largest count is one
// text as well.
void StorePartLines()
{
    BOOL translated = FALSE;
    const UINT lines = GetDlgItemInt(EncodeDialog, IDC_PARTLINES, &translated, FALSE);
    const int partLines = translated ? static_cast<int>(std::min<UINT>(lines, INT_MAX)) : 0;
    if (partLines == Settings.PartLines)
        return;
    Settings.PartLines = partLines;
    WritePartLines();
}

void StoreEncodeChoices()
{
    StorePartLines();
    if (!FormatChoiceMade)
        return;
    Settings.Format = FormatChoice;
    WriteFormat();
}

BOOL InitDragDrop(HWND dialog)
{
    DragDropChoiceMade = 0;
    CheckDlgButton(dialog, IDC_DROPENCODE, Settings.DragDropDecode ? 0 : 1);
    CheckDlgButton(dialog, IDC_DROPDECODE, Settings.DragDropDecode ? 1 : 0);
    return TRUE;
}

BOOL DragDropCommand(HWND dialog, int id)
{
    switch (id) {
    case IDC_DROPDECODE:
    case IDC_DROPENCODE:
        DragDropChoice = id == IDC_DROPDECODE ? 1 : 0;
        DragDropChoiceMade = 1;
        return FALSE;
    case IDOK:
        if (DragDropChoiceMade) {
            Settings.DragDropDecode = DragDropChoice;
            WriteSwitch("DragDropDecode", DragDropChoice);
        }
        EndDialog(dialog, 0);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

// Only OK closes the About box: it has no Close command, and Escape's IDCANCEL
// is left unhandled.
namespace {

// The version block is the one place that holds the version: "name version",
// then the copyright, whose holder goes on a line of its own, named in the
// user's language.
std::string AboutText()
{
    std::string copyright = ZoltVersion.legalCopyright;
    const std::string holder = std::string(" ") + ZoltVersion.companyName;
    if (copyright.size() > holder.size() && copyright.compare(copyright.size() - holder.size(), holder.size(), holder) == 0)
        copyright.replace(copyright.size() - holder.size(), holder.size(),
                          std::string("\n\r") + LoadFormat(ZoltVersion.companyName));
    return std::string(ZoltVersion.productName) + " " + ZoltVersion.productVersionText + "\n\r" + copyright;
}

}  // namespace

BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemText(dialog, IDC_ABOUTTEXT, AboutText().c_str());
        return TRUE;
    case WM_COMMAND:
        // OK, and Escape or the title bar's close, which arrive as Cancel.
        if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL)
            return FALSE;
        EndDialog(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL DECODEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return InitPrefBoxes(dialog, DecodeBoxes, DecodeClicked);
    case WM_COMMAND:
        return PrefsCommand(dialog, LOWORD(wParam), DecodeBoxes, DecodeClicked);
    default:
        return FALSE;
    }
}

BOOL ENCODEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return InitEncode(dialog);
    case WM_COMMAND:
        if (FormatClicked(LOWORD(wParam)))
            return FALSE;
        return PrefsCommand(dialog, LOWORD(wParam), EncodeBoxes, EncodeClicked, StoreEncodeChoices);
    default:
        return FALSE;
    }
}

BOOL DRAGDROPDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return InitDragDrop(dialog);
    case WM_COMMAND:
        return DragDropCommand(dialog, LOWORD(wParam));
    default:
        return FALSE;
    }
}
