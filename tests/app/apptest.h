// What the window program's tests share: starting the main window, running
// its queue, reading the log, and small uuencoded inputs.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/app.h"
#include "app/appstate.h"
#include "log/log.h"
#include "log/logview.h"
#include "jobs/progress.h"
#include "platform/internal.h"
#include "platform/seam.h"
#include "platform/winapi.h"
#include "settings/settings.h"
#include "testutil.h"

inline HINSTANCE TestInstance() { return reinterpret_cast<HINSTANCE>(1); }

// Dispatches what is waiting for any window, as the message loop would, until
// nothing is left.
inline void PumpMessages()
{
    zplat::ProcessQtEvents(false);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        zplat::ProcessQtEvents(false);
    }
}

// Runs the queue until done() holds or the time is up; the result of done().
inline bool PumpUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        PumpMessages();
    }
    return true;
}

// The real start-up without the message loop: class, window, settings.
inline void StartMainWindow(int showCommand = SW_SHOWNORMAL)
{
    ASSERT_TRUE(RegisterMainClass(TestInstance()));
    ASSERT_TRUE(InitMainWindow(TestInstance(), showCommand));
    PumpMessages();
}

inline std::vector<std::string> LogLines()
{
    return std::vector<std::string>(Log.LogLineText.begin(), Log.LogLineText.end());
}

inline bool LogHas(const std::string& line)
{
    for (int i = 0; i < Log.LogLineCount; ++i)
        if (line == Log.LogLineText[i])
            return true;
    return false;
}

// The record lines that begin with one of the prefixes, in order.
inline std::vector<std::string> Only(const std::vector<std::string>& record,
                                     const std::vector<std::string>& prefixes)
{
    std::vector<std::string> kept;
    for (const std::string& call : record)
        for (const std::string& prefix : prefixes)
            if (call.compare(0, prefix.size(), prefix) == 0) {
                kept.push_back(call);
                break;
            }
    return kept;
}

// Plain uuencoded text of bytes under a begin line naming name.
inline std::string UuText(const std::string& name, const std::string& bytes)
{
    auto ch = [](int v) { return static_cast<char>(v ? 0x20 + v : '`'); };
    std::string text = "begin 644 " + name + "\n";
    for (size_t at = 0; at < bytes.size(); at += 45) {
        size_t n = std::min<size_t>(45, bytes.size() - at);
        text += ch(static_cast<int>(n));
        for (size_t i = 0; i < n; i += 3) {
            unsigned char b[3] = {0, 0, 0};
            for (size_t k = 0; k < 3 && at + i + k < bytes.size() && i + k < n; ++k)
                b[k] = static_cast<unsigned char>(bytes[at + i + k]);
            text += ch(b[0] >> 2);
            text += ch(((b[0] & 3) << 4) | (b[1] >> 4));
            text += ch(((b[1] & 15) << 2) | (b[2] >> 6));
            text += ch(b[2] & 63);
        }
        text += "\n";
    }
    text += "`\nend\n";
    return text;
}

// Answers the pickers from answers, in order and then with a cancel, and
// keeps every request in requests.
inline void AnswerPickersFrom(std::vector<seam::PickerRequest>& requests,
                              std::vector<seam::PickerAnswer>& answers)
{
    seam::AnswerPickers([&requests, &answers](const seam::PickerRequest& request) {
        requests.push_back(request);
        if (answers.empty())
            return seam::PickerAnswer{};
        seam::PickerAnswer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
}

// The current directory, set back when the object goes.
struct KeepCurrentDir {
    std::string saved;
    KeepCurrentDir()
    {
        char* path = getcwd(nullptr, 0);
        saved = path ? path : "";
        free(path);
    }
    ~KeepCurrentDir()
    {
        if (!saved.empty() && chdir(saved.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << saved;
    }
};

inline std::string CurrentDir()
{
    char* path = getcwd(nullptr, 0);
    std::string text = path ? path : "";
    free(path);
    return text;
}
