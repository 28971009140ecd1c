// Files dropped on a window: the local files of a Qt drop, in the desktop's
// order, posted to the window as WM_DROPFILES with a drop handle.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "platform/flavour.h"
#include "platform/internal.h"
#include "platform/wndimpl.h"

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
    PostMessage(window, WM_DROPFILES, reinterpret_cast<WPARAM>(NewDrop(paths)), 0);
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

// The same road as a drop from the desktop: Qt's drag-enter and drop events
// on the window when there is one, else straight to the queue.
void zplat::DropFiles(HWND window, const std::vector<std::string>& paths)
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
