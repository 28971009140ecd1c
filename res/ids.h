// Numbers shared by the resources and the program: menu commands, strings,
// the icon and the dialogs' controls.
#pragma once

#define IDM_HELPINDEX 101
#define IDM_OUTDIR 103
#define IDM_ABOUT 104
#define IDM_ENCODEPREFS 105
#define IDM_DECODEPREFS 106
#define IDM_ENCODE 107
#define IDM_DECODE 108
#define IDM_DRAGDROPPREFS 109
#define IDM_EXIT 202
// The log's context menu (and Ctrl+C for the first).
#define IDM_COPYLOG 110
#define IDM_SAVELOG 111
#define IDM_OPENOUTFOLDER 113
// Ctrl+V: decode the encoded text on the clipboard.
#define IDM_PASTE 112
#define IDM_STOP 114

#define IDS_ALLFILES_FILTER 1
#define IDS_UUE_FILTER 2
#define IDS_HELP1 501
#define IDS_HELP2 502
#define IDS_HELP3 503
#define IDS_HELPTITLE 504
#define IDS_OUTDIRTITLE 505
// The folder chooser's further choice: decode beside each input.
#define IDS_BESIDEINPUT 506
// Formats with one %s, the file's name or path.
#define IDS_EXISTSTITLE 507
#define IDS_CANNOTWRITE 508
#define IDS_RUNPROGRAM 509
#define IDS_LATENAMETITLE 510
#define IDS_ERROR 511
#define IDS_STOPTOCLOSE 512
// The log's context menu, its Save Log As picker and filter.
#define IDS_COPYLOG 513
#define IDS_SAVELOG 514
#define IDS_OPENOUTFOLDER 515
#define IDS_SAVELOGTITLE 516
#define IDS_LOG_FILTER 3
// The notification of a decode the file manager started.
#define IDS_NOTIFY_TITLE 601
#define IDS_NOTIFY_WRITTEN 602
#define IDS_NOTIFY_NONE 603
#define IDS_NOTIFY_FAILED 604
#define IDS_NOTIFY_SHOWLOG 605

#define IDI_ZOLTICON 301

// The three boxes of the Decode and Encode preference dialogs, and the two
// buttons of the Drag Drop dialog.
#define IDC_BOX1 101
#define IDC_BOX2 102
#define IDC_BOX3 103
#define IDC_DROPDECODE 101
#define IDC_DROPENCODE 102
// The Encode preference dialog's Format choice, one button a format.
#define IDC_FORMATUU 104
#define IDC_FORMATXX 105
#define IDC_FORMATBASE64 106
#define IDC_FORMATYENC 107
// The Encode preference dialog's lines of each part (0: one text).
#define IDC_PARTLINES 108
// The About box's text: the program, its version and the copyright.
#define IDC_ABOUTTEXT 110

// The private message that starts the command-line decode.
#define WM_DECODECMDLINE (WM_USER + 1)
// What became of the command-line decode's notification (NIN_*).
#define WM_NOTIFYANSWER (WM_USER + 2)
