// What the window benchmarks share: a Qt application on the offscreen
// platform, and a run in which no question waits for a person.
#pragma once
#include <QApplication>
#include <cstdlib>

#include "platform/testhooks.h"

// The windows need a Qt application; it stays for the rest of the process.
inline void EnsureQt()
{
    static int argc = 1;
    static char name[] = "zolt_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
}

// Every picker and message box is cancelled while the object lives.
struct NobodyAnswers {
    NobodyAnswers()
    {
        seam::AnswerPickers([](const seam::PickerRequest&) { return seam::PickerAnswer{}; });
        seam::AnswerMessageBoxes([](const seam::MessageBoxRequest&) { return IDCANCEL; });
    }
    ~NobodyAnswers()
    {
        seam::AnswerPickers(nullptr);
        seam::AnswerMessageBoxes(nullptr);
    }
    NobodyAnswers(const NobodyAnswers&) = delete;
    NobodyAnswers& operator=(const NobodyAnswers&) = delete;
};
