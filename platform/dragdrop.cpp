// Files dropped on a window: the local files of a Qt drop, in the desktop's
// order, posted to the window as WM_DROPFILES with a drop handle.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstring>
#include <unordered_set>

#include "platform/internal.h"
#include "platform/seam.h"
#include "platform/wndimpl.h"

struct ZoltDrop {
    std::vector<std::string> paths;
};

namespace {

std::unordered_set<ZoltDrop*> Drops;

bool ValidDrop(HDROP drop) { return drop && Drops.count(drop); }

}  // namespace

namespace zplat {

bool HasLocalFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return true;
    return false;
}

std::vector<std::string> LocalFiles(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

void DeliverDrop(HWND window, const std::vector<std::string>& paths)
{
    Window* w = WindowFrom(window);
    if (!w || !w->acceptDrops || paths.empty()) return;
    auto* drop = new ZoltDrop{paths};
    Drops.insert(drop);
    PostMessage(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

void FreeDropOfMessage(const MSG& msg)
{
    if (msg.message != WM_DROPFILES) return;
    auto* drop = reinterpret_cast<HDROP>(msg.wParam);
    if (ValidDrop(drop)) DragFinish(drop);
}

}  // namespace zplat

using namespace zplat;

void DragAcceptFiles(HWND window, BOOL accept)
{
    if (Recording()) Record(std::string("DragAcceptFiles(") + (accept ? "1" : "0") + ")");
    Window* w = WindowFrom(window);
    if (!w) return;
    w->acceptDrops = accept != FALSE;
    if (w->top) w->top->setAcceptDrops(w->acceptDrops);
}

UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size)
{
    if (!ValidDrop(drop)) return 0;
    if (index == 0xFFFF || index == 0xFFFFFFFF) return static_cast<UINT>(drop->paths.size());
    if (index >= drop->paths.size()) return 0;
    const std::string& name = drop->paths[index];
    if (!buffer) return static_cast<UINT>(name.size());
    if (size == 0) return 0;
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

// The same road as a drop from the desktop: Qt's drag-enter and drop events
// on the window when there is one, else straight to the queue.
void seam::DropFiles(HWND window, const std::vector<std::string>& paths)
{
    QWidget* top = WidgetOf(window);
    if (!top || !HaveQtApp()) {
        DeliverDrop(window, paths);
        return;
    }
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls.append(QUrl::fromLocalFile(QString::fromStdString(p)));
    data.setUrls(urls);
    QPointF centre = QPointF(top->rect().center());
    QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top, &enter);
    if (!enter.isAccepted()) return;
    QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top, &drop);
}
