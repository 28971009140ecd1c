// Procedure instances: a dialog procedure needs no thunk here, so the
// instance is the procedure itself.
#include "platform/winapi.h"

DLGPROC MakeProcInstance(DLGPROC proc, HINSTANCE)
{
    return proc;
}

void FreeProcInstance(DLGPROC) {}
