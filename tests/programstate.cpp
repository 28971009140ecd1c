/*
 * Keeps the tests of one process from seeing each other's leftovers. InstallTestGuards notes the
 * working folder and the palette, then appends a listener that runs ResetBetweenTests as a test
 * starts, and a timer that closes forgotten modal windows. The reset drops the hooks first, so
 * that no answerer or recorder sees the cleanup, then destroys windows and empties the queue, and
 * only then clears the program's state. It puts back the noted folder and palette, so both must be
 * noted before the first test.
 */
#include "programstate.h"

#include <QApplication>
#include <QDialog>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

#include "app/app.h"
#include "app/appstate.h"
#include "jobs/section.h"
#include "log/log.h"
#include "log/logview.h"
#include "jobs/stop.h"
#include "platform/flavour.h"
#include "platform/internal.h"
#include "platform/testhooks.h"
#include "platform/wndimpl.h"
#include "settings/settings.h"
#include "testutil.h"
#include "core/body.h"
#include "jobs/encode.h"
#include "jobs/input.h"

namespace {

QPalette& StartPalette()
{
    static QPalette palette;
    return palette;
}

}  // namespace

std::string& StartFolder()
{
    static std::string folder;
    return folder;
}

void ClearLogState()
{
    FreeLogLines();
    Log = LOGSTATE{};
}

namespace {

void EmptyFolder(const std::string& folder)
{
    std::error_code ec;
    // A missing folder sets ec and gives no entries. The owner's rights are added before removal,
    // because a test may have taken them from a folder, which then could not be listed.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code ignored;
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace

void ResetBetweenTests()
{
    seam::AnswerPickers(nullptr);
    seam::AnswerMessageBoxes(nullptr);
    seam::AnswerDialogs(nullptr);
    seam::StopRecording();
    SetLogObserver(nullptr);
    // The user's language again (English: the tests run with LC_ALL=C).
    SetThreadUILanguage(0);

    // The handles are copied first because destroying a window can change the list being walked;
    // IsWindow is asked again because one window's end can take others with it.
    std::vector<HWND> windows;
    for (zplat::Window* w : zplat::OverlappedWindows())
        windows.push_back(w->handle);
    for (HWND w : windows)
        if (IsWindow(w))
            DestroyWindow(w);
    // The program registers its class once at its start; the view's tests
    // register a class of their own.
    for (const char* name : {"ZOLTWORK", "VIEWTEST"})
        UnregisterClass(name, nullptr);
    zplat::ProcessQtEvents(false);
    MSG msg;
    // The bound ends the drain even if the queue keeps refilling.
    for (int i = 0; i < 100000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    }
    zplat::PaintMayBeDue = true;

    ClearLogState();
    App = APPSTATE{};

    Settings = SETTINGS{};
    DecodeToStandardOutput = 0;
    StopRequested = 0;

    QApplication::setPalette(StartPalette());
    setenv("XDG_CONFIG_HOME", TestConfigDir().c_str(), 1);
    EmptyFolder(TestConfigDir());
    if (!StartFolder().empty() && chdir(StartFolder().c_str()) != 0)
        ADD_FAILURE() << "cannot return to " << StartFolder();
}

namespace {

class ResetBeforeEachTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ResetBetweenTests(); }
};

// Closes what a modal window's own loop waits for: a dialog of the layer
// ends as if cancelled, any other dialog is rejected.
void Rescue(QWidget* top)
{
    HWND handle = zplat::HandleOf(top);
    if (handle && zplat::WidgetOf(handle) == top)
        EndDialog(handle, -1);
    if (auto* dialog = qobject_cast<QDialog*>(top))
        dialog->done(QDialog::Rejected);
    else
        top->close();
}

void WatchModals(int seconds)
{
    using Clock = std::chrono::steady_clock;
    static std::map<QWidget*, std::pair<QPointer<QWidget>, Clock::time_point>> open;
    auto* timer = new QTimer(qApp);
    // The timer also fires inside a modal window's nested event loop, which lets it act while the
    // test itself is blocked there.
    QObject::connect(timer, &QTimer::timeout, [seconds] {
        const auto now = Clock::now();
        std::map<QWidget*, std::pair<QPointer<QWidget>, Clock::time_point>> still;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || !(qobject_cast<QDialog*>(top) || top->isModal()))
                continue;
            auto known = open.find(top);
            // A deleted widget leaves a null QPointer, so a new one at the same address starts its
            // own clock.
            auto since = known != open.end() && known->second.first ? known->second.second : now;
            still[top] = {QPointer<QWidget>(top), since};
        }
        open.swap(still);
        for (auto& [top, entry] : open) {
            if (!entry.first || now - entry.second < std::chrono::seconds(seconds))
                continue;
            ADD_FAILURE() << "a modal window (\"" << entry.first->windowTitle().toStdString()
                          << "\") was still open after " << seconds
                          << " s; the test never closed it";
            // The clock restarts, so a window that survives the rescue is reported once per
            // period, not at each 250 ms tick.
            entry.second = now;
            Rescue(entry.first);
        }
    });
    timer->start(250);
}

}  // namespace

void InstallTestGuards(int modalSeconds)
{
    // getcwd allocates the buffer here, so it must be freed; on failure the folder stays empty and
    // the reset skips its chdir.
    char* folder = getcwd(nullptr, 0);
    StartFolder() = folder ? folder : "";
    free(folder);
    StartPalette() = QApplication::palette();
    testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
    WatchModals(modalSeconds);
}
