// Resources read from the tables in res/ that need no desktop: accelerator
// tables and strings.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/internal.h"
#include "platform/resource.h"

namespace {

// The handle is the address of an entry in ZoltAccelTables, as LoadAccelerators hands it out. It
// is compared with each entry's address and not dereferenced, so a null or foreign handle gives
// nullptr.
const RESACCELTABLE* TableOf(HACCEL table)
{
    for (int i = 0; i < ZoltAccelTableCount; ++i)
        if (reinterpret_cast<HACCEL>(const_cast<RESACCELTABLE*>(&ZoltAccelTables[i])) == table)
            return &ZoltAccelTables[i];
    return nullptr;
}

// The modifiers must match exactly, while FVIRTKEY and FNOINVERT are masked away. An entry of
// FVIRTKEY | FCONTROL (0x09) reduces to 0x08 and matches Ctrl alone; Ctrl+Shift gives 0x0C and
// misses.
bool ModifiersMatch(BYTE fVirt, int modifiers)
{
    constexpr int keys = FSHIFT | FCONTROL | FALT;
    return (fVirt & keys) == (modifiers & keys);
}

}  // namespace

long zplat::ResourceNumber(LPCSTR name)
{
    if (!name) return -1;
    // This must come before name[0] is read: such a pointer holds a number, not the address of a
    // string.
    if (IS_INTRESOURCE(name)) return static_cast<long>(reinterpret_cast<uintptr_t>(name));
    if (name[0] == '#') {
        char* end;
        long n = std::strtol(name + 1, &end, 10);
        // The whole rest must be digits: "#301" gives 301, but "#" and "#30x" give -1 and count as
        // plain names.
        if (end != name + 1 && *end == '\0') return n;
    }
    return -1;
}

HACCEL LoadAccelerators(HINSTANCE, LPCSTR name)
{
    if (!name) return nullptr;
    long number = zplat::ResourceNumber(name);
    for (int i = 0; i < ZoltAccelTableCount; ++i) {
        const RESACCELTABLE& t = ZoltAccelTables[i];
        // With a number, name may not be a readable string, so strcmp runs only when there is
        // none.
        bool match = number >= 0 ? (t.name[0] == '#' && std::atol(t.name + 1) == number)
                                 : std::strcmp(t.name, name) == 0;
        if (match) return reinterpret_cast<HACCEL>(const_cast<RESACCELTABLE*>(&t));
    }
    return nullptr;
}

int TranslateAccelerator(HWND window, HACCEL table, LPMSG msg)
{
    const RESACCELTABLE* t = TableOf(table);
    if (!t || !msg || !IsWindow(window)) return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) return 0;
    int modifiers = msg->message == WM_KEYDOWN ? zplat::ModifiersOfTakenKey(msg) : 0;
    for (int i = 0; i < t->count; ++i) {
        const RESACCEL& a = t->entries[i];
        bool virtualKey = a.fVirt & FVIRTKEY;
        bool hit = virtualKey ? msg->message == WM_KEYDOWN && msg->wParam == a.key &&
                                    ModifiersMatch(a.fVirt, modifiers)
                              : msg->message == WM_CHAR && msg->wParam == a.key;
        if (hit) {
            // The command is sent, not posted, so the window has handled it before the 1 tells the
            // caller that the message is used up.
            SendMessage(window, WM_COMMAND, a.cmd, MAKELPARAM(0, 1));
            return 1;
        }
    }
    return 0;
}

int LoadString(HINSTANCE, UINT id, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    // A table matches only if it holds the id, so a string absent from the thread's language still
    // comes from the English table.
    const RESSTRINGTABLE* table = FindInLanguage(ZoltStringTables, ZoltStringTableCount, [id](const RESSTRINGTABLE& t) {
        for (int i = 0; i < t.count; ++i)
            if (t.strings[i].id == id) return true;
        return false;
    });
    for (int i = 0; table && i < table->count; ++i) {
        if (table->strings[i].id != id) continue;
        size_t length = std::strlen(table->strings[i].text);
        // One byte is kept for the NUL: with size 5, a text of 6 bytes is cut to 4, and 4 is
        // returned.
        size_t n = std::min(length, static_cast<size_t>(size - 1));
        std::memcpy(buffer, table->strings[i].text, n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    buffer[0] = '\0';
    return 0;
}
