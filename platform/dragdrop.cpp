// Drop handles: the files of one drop, in the desktop's order, for the
// WM_DROPFILES message that carries them.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/internal.h"

struct ZoltDrop {
    std::vector<std::string> paths;
};

namespace {

// The live drops. A handle is looked up here by its address before it is dereferenced, so a null
// or finished one is refused.
std::unordered_set<ZoltDrop*> Drops;

bool ValidDrop(HDROP drop) { return drop && Drops.count(drop); }

}  // namespace

HDROP zplat::NewDrop(const std::vector<std::string>& paths)
{
    auto* drop = new ZoltDrop{paths};
    Drops.insert(drop);
    return drop;
}

// Frees the drop of a message whose handler did not call DragFinish. After a handler that did, the
// handle is no longer in Drops and nothing is freed twice.
void zplat::FreeDropOfMessage(const MSG& msg)
{
    if (msg.message != WM_DROPFILES) return;
    auto* drop = reinterpret_cast<HDROP>(msg.wParam);
    if (ValidDrop(drop)) DragFinish(drop);
}

UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size)
{
    if (!ValidDrop(drop)) return 0;
    if (index == 0xFFFF || index == 0xFFFFFFFF) return static_cast<UINT>(drop->paths.size());
    if (index >= drop->paths.size()) return 0;
    const std::string& name = drop->paths[index];
    if (!buffer) return static_cast<UINT>(name.size());
    if (size == 0) return 0;
    // One byte is kept for the terminator: a 9-byte name with size 5 copies 4 bytes and returns 4.
    size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

void DragFinish(HDROP drop)
{
    if (!ValidDrop(drop)) return;
    Drops.erase(drop);
    delete drop;
}
