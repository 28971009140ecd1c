// What the window program's host shows for each question a job asks: the
// pickers and message boxes, their fields, and how their answers reach the
// job.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/apphost.h"
#include "app/appstate.h"
#include "jobs/decodetest.h"
#include "jobs/encode.h"
#include "jobs/inputfile.h"
#include "jobs/launch.h"
#include "log/log.h"
#include "platform/seam.h"

namespace {

using Lines = std::vector<std::string>;

// Answers the pickers and message boxes in order from the queues (cancel and
// IDCANCEL once a queue is empty) and keeps every request.
struct Answers {
    // The front entry answers the next picker request and is then dropped, so a test queues its
    // answers in the order the job will ask.
    std::deque<seam::PickerAnswer> pickers;
    std::deque<int> boxes;
    // Both request lists grow across jobs in one test; a test that runs several cases clears them
    // before each job, or the counts would include the case before.
    std::vector<seam::PickerRequest> pickerRequests;
    std::vector<seam::MessageBoxRequest> boxRequests;

    // The handlers capture this object's address, so it has to stay where it was built for as long
    // as they are installed.
    Answers()
    {
        seam::AnswerPickers([this](const seam::PickerRequest& request) {
            pickerRequests.push_back(request);
            // A job that asks more often than a test planned gets a default answer and goes on;
            // the surplus shows afterwards in the number of requests kept.
            if (pickers.empty())
                return seam::PickerAnswer{};
            seam::PickerAnswer answer = pickers.front();
            pickers.pop_front();
            return answer;
        });
        seam::AnswerMessageBoxes([this](const seam::MessageBoxRequest& request) {
            boxRequests.push_back(request);
            if (boxes.empty())
                return IDCANCEL;
            int answer = boxes.front();
            boxes.pop_front();
            return answer;
        });
    }
    ~Answers()
    {
        // The installed handlers push into this object's members, so they are taken out before
        // those members go.
        seam::AnswerPickers(nullptr);
        seam::AnswerMessageBoxes(nullptr);
    }
    // A copy's destructor would unhook the handlers while the original still counts on them, and
    // the handlers would keep filling the original's lists.
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;
};

// The filter list of a request as "name|pattern|" pairs, for comparing.
std::string FilterText(const seam::PickerRequest& request)
{
    std::string text;
    // The single pair "All Files (*.*)" and "*.*" comes out as "All Files (*.*)|*.*|", so one
    // string comparison covers the names, the patterns and their order.
    for (const auto& [name, pattern] : request.filters)
        text += name + "|" + pattern + "|";
    return text;
}

// A later picker about the same output shows what the earlier one left in
// the record: its file field and the name offsets. An empty title: none.
void ExpectSaveRequest(const seam::PickerRequest& r, const std::string& fileField,
                       const std::string& initialDir, const std::string& defExt, const std::string& title,
                       bool first = true)
{
    EXPECT_EQ(r.kind, seam::PickerKind::Save);
    EXPECT_EQ(r.record.lStructSize, 72u);
    EXPECT_EQ(r.record.hwndOwner, nullptr);
    EXPECT_EQ(r.record.hInstance, nullptr);
    EXPECT_EQ(FilterText(r), "All Files (*.*)|*.*|");
    EXPECT_EQ(r.record.lpstrCustomFilter, nullptr);
    EXPECT_EQ(r.record.nMaxCustFilter, 0u);
    EXPECT_EQ(r.record.nFilterIndex, 0u);
    EXPECT_EQ(r.fileField, fileField);
    EXPECT_EQ(r.record.nMaxFile, 4096u);
    EXPECT_EQ(r.record.lpstrFileTitle, nullptr);
    EXPECT_EQ(r.record.nMaxFileTitle, 0u);
    EXPECT_TRUE(r.hasInitialDir);
    EXPECT_EQ(r.initialDir, initialDir);
    // The title is checked twice: that one was given at all, and its text, which has to be empty
    // when none was given.
    EXPECT_EQ(r.hasTitle, !title.empty());
    EXPECT_EQ(r.title, title);
    EXPECT_EQ(r.record.Flags, static_cast<DWORD>(OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    // The line above compares with the named flags; this one pins their numeric value, so a
    // changed OFN_ constant fails here even though both sides above would change together.
    EXPECT_EQ(r.record.Flags, 0x806u);
    // For a later picker the offsets are left unchecked, since they depend on the path that the
    // earlier answer put into the record.
    if (first) {
        EXPECT_EQ(r.record.nFileOffset, 0);
        EXPECT_EQ(r.record.nFileExtension, 0);
    }
    EXPECT_TRUE(r.hasDefExt);
    EXPECT_EQ(r.defExt, defExt);
    EXPECT_EQ(r.record.lCustData, 0);
    EXPECT_EQ(r.record.lpfnHook, nullptr);
    EXPECT_EQ(r.record.lpTemplateName, nullptr);
}

// Runs an action once, when a line starting with a text reaches the log.
std::string TriggerStart;
// Empty means that nothing is armed, and the observer then lets each line pass.
std::function<void()> TriggerAction;
void ObserveAndTrigger(const char* line)
{
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test. The exchange empties TriggerAction before the action runs, so a line
    // logged by the action itself cannot start it again.
    if (TriggerAction && std::string(line).rfind(TriggerStart, 0) == 0)
        std::exchange(TriggerAction, nullptr)();
}

// A job run in the window program's host, with the seam answering.
class AppHost : public DecodeTest {
protected:
    // Built after the DecodeTest base and destroyed before it, so the handlers are in place for
    // the whole test body. Each test has its own object and starts with empty queues.
    Answers answers;

    // The lines in the window's log, from the line numbered from on.
    static Lines Logged(size_t from = 0)
    {
        // The start must not lie beyond the number of lines; one equal to it gives an empty list.
        return Lines(Log.LogLineText.begin() + static_cast<long>(from), Log.LogLineText.end());
    }
    // Arms one action for the next line that begins with start, in place of an action still
    // waiting.
    static void When(const std::string& start, std::function<void()> action)
    {
        TriggerStart = start;
        TriggerAction = std::move(action);
        SetLogObserver(ObserveAndTrigger);
    }
};

}  // namespace

TEST_F(AppHost, MissingInputOffersTheOpenPicker)
{
    // A folder other than the missing file's own, so that the request shows which of the two the
    // picker starts in.
    App.PickerStartDir = "/some/where";
    const std::string missing = dir / "gone/NEWS.UUE";
    // No answer is queued yet, so the picker is cancelled and the job ends without an input.
    EXPECT_EQ(DecodeInputFile(Settings, missing.c_str(), JobHost()), DecodeResult::NotOpened);
    EXPECT_EQ(Logged(), (Lines{"Decode cancelled."}));

    ASSERT_EQ(answers.pickerRequests.size(), 1u);
    // This refers into the list that the second decode below appends to, which may move its
    // elements; the checks through r therefore come before that decode.
    const seam::PickerRequest& r = answers.pickerRequests[0];
    EXPECT_EQ(r.kind, seam::PickerKind::Open);
    EXPECT_EQ(r.record.lStructSize, 72u);
    EXPECT_EQ(r.record.hwndOwner, nullptr);
    EXPECT_EQ(r.record.hInstance, nullptr);
    EXPECT_EQ(FilterText(r), "UUEncoded files (*.uue)|*.uue|"
                             "Mail, news and other encodings (*.eml *.mbox *.mbx *.nws *.yenc *.ntx *.b64 *.xxe *.uu)|"
                             "*.eml;*.mbox;*.mbx;*.nws;*.yenc;*.ntx;*.b64;*.xxe;*.uu|All Files (*.*)|*.*|");
    EXPECT_EQ(r.record.lpstrCustomFilter, nullptr);
    EXPECT_EQ(r.record.nMaxCustFilter, 0u);
    EXPECT_EQ(r.record.nFilterIndex, 0u);
    // Only the last part of the missing path is offered, without its "gone" folder.
    EXPECT_EQ(r.fileField, "NEWS.UUE");
    EXPECT_EQ(r.record.nMaxFile, 4096u);
    EXPECT_EQ(r.record.lpstrFileTitle, nullptr);
    EXPECT_EQ(r.record.nMaxFileTitle, 0u);
    EXPECT_TRUE(r.hasInitialDir);
    EXPECT_EQ(r.initialDir, "/some/where");
    EXPECT_FALSE(r.hasTitle);
    EXPECT_EQ(r.record.Flags, 0x1001u);
    EXPECT_EQ(r.record.nFileOffset, 0);
    EXPECT_EQ(r.record.nFileExtension, 0);
    EXPECT_TRUE(r.hasDefExt);
    EXPECT_EQ(r.defExt, ".UUE");
    EXPECT_EQ(r.record.lCustData, 0);
    EXPECT_EQ(r.record.lpfnHook, nullptr);
    EXPECT_EQ(r.record.lpTemplateName, nullptr);

    // The file chosen is the one decoded.
    const std::string chosen = Folder("chosen") + "real.uue";
    // The section's name differs from the file's, so the output checked below can only come from
    // decoding this file, and it lands in the chosen file's folder.
    WriteWholeFile(chosen, UuSection("abc.txt", "abc"));
    answers.pickers.push_back({true, chosen});
    EXPECT_EQ(DecodeInputFile(Settings, missing.c_str(), JobHost()), DecodeResult::Complete);
    EXPECT_EQ(ReadWholeFile(dir / "chosen/abc.txt"), "abc");
}

TEST_F(AppHost, AnExistingOutputOffersTheSavePicker)
{
    Settings.OutDir = Folder("out");
    // The old content differs from the decoded "abc", so an overwrite would show.
    WriteWholeFile(Settings.OutDir + "readme.txt", "old");
    const std::string elsewhere = Folder("elsewhere") + "chosen.bin";
    std::string in = Input(UuSection("readme.txt", "abc") + "between\n" + UuSection("readme.txt", "abc"));
    // The first section's picker is cancelled and the second's gets a new path. Cancelling one
    // section thus does not end the job: the second still asks and is written.
    answers.pickers = {{false, ""}, {true, elsewhere}};
    DecodeInputFile(Settings, in.c_str(), JobHost());
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "readme.txt"), "old");
    EXPECT_EQ(ReadWholeFile(elsewhere), "abc");

    ASSERT_EQ(answers.pickerRequests.size(), 2u);
    ExpectSaveRequest(answers.pickerRequests[0], "readme.txt", dir / "out", ".txt", "readme.txt exists: save as");
    // The second section has the plain name and zero offsets again, so nothing of the first
    // section's picker carries over.
    ExpectSaveRequest(answers.pickerRequests[1], "readme.txt", dir / "out", ".txt", "readme.txt exists: save as");
    // An output that exists goes straight to the picker, with no error box before it.
    EXPECT_TRUE(answers.boxRequests.empty());
}

TEST_F(AppHost, AFailedCreateOffersRetryThenTheSavePicker)
{
    Settings.OutDir = Folder("out");
    Folder("out/x.bin");  // a folder where the file should go
    // A folder that takes no file.
    const std::string blocked = "/proc/x.bin";
    std::string in = Input(UuSection("x.bin", "abc"));

    // The third case runs through the whole loop: the box names out/x.bin, Retry opens a picker
    // showing x.bin, the answer /proc/x.bin fails too and gets its own box, and the second Retry
    // opens a picker showing that full path, which is answered with out/y.bin.
    struct Case {
        const char* what;
        std::vector<int> boxes;
        std::vector<seam::PickerAnswer> pickers;
        std::vector<std::string> boxPaths;    // the file each box is about
        std::vector<std::string> fileFields;  // what each picker shows
    } cases[] = {
        {"cancel", {IDCANCEL}, {}, {Settings.OutDir + "x.bin"}, {}},
        {"retry, picker cancelled", {IDRETRY}, {{false, ""}}, {Settings.OutDir + "x.bin"}, {"x.bin"}},
        {"retry twice, then a good name", {IDRETRY, IDRETRY}, {{true, blocked}, {true, Settings.OutDir + "y.bin"}},
         {Settings.OutDir + "x.bin", blocked}, {"x.bin", blocked}},
    };
    for (const Case& c : cases) {
        answers.boxRequests.clear();
        answers.pickerRequests.clear();
        // Assigning replaces the whole queue, so an answer left unused by one case cannot reach
        // the next.
        answers.boxes.assign(c.boxes.begin(), c.boxes.end());
        answers.pickers.assign(c.pickers.begin(), c.pickers.end());
        DecodeInputFile(Settings, in.c_str(), JobHost());
        // The count is asserted before the loop indexes the requests by it; a box too few would
        // otherwise be read past the end.
        ASSERT_EQ(answers.boxRequests.size(), c.boxPaths.size()) << c.what;
        for (size_t i = 0; i < c.boxPaths.size(); ++i) {
            const seam::MessageBoxRequest& box = answers.boxRequests[i];
            EXPECT_EQ(box.owner, nullptr) << c.what;
            EXPECT_EQ(box.text, "Cannot open file for write: " + c.boxPaths[i] + ".") << c.what;
            EXPECT_EQ(box.caption, "Error") << c.what;
            EXPECT_EQ(box.type, static_cast<UINT>(MB_RETRYCANCEL)) << c.what;
        }
        ASSERT_EQ(answers.pickerRequests.size(), c.fileFields.size()) << c.what;
        // The initial folder stays the output folder even after an answer elsewhere, and only a
        // job's first picker must have zero offsets.
        for (size_t i = 0; i < c.fileFields.size(); ++i)
            ExpectSaveRequest(answers.pickerRequests[i], c.fileFields[i], dir / "out", ".bin", "", i == 0);
    }
    // Only the last case names y.bin, so its content shows that the second retry went through.
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "y.bin"), "abc");
}

// The output name is free when the job starts, and the log line is the moment at which another
// file takes it. The picker's title tells this apart from an output that existed beforehand.
TEST_F(AppHost, ANameTakenMeanwhileHasAPickerTitledSo)
{
    Settings.OutDir = Folder("out");
    WriteWholeFile(dir / "data", RandomBytes(5000, 4));
    const std::string in = Input(UuSection("a.bin", RandomBytes(5000, 3)));
    struct Case {
        const char* what;
        std::string start;  // the log line the name is taken at
        std::string name;
        std::function<void()> job;
    } cases[] = {
        {"a decode", "Creating a.bin", Settings.OutDir + "a.bin",
         [&] { DecodeInputFile(Settings, in.c_str(), JobHost()); }},
        {"an encode", "Encoding ", Settings.OutDir + "data.uue",
         [&] { EncodeFile(Settings, JobHost(), "data", (dir / "data").c_str(), (Settings.OutDir + "data.uue").c_str()); }},
    };
    for (const Case& c : cases) {
        answers.pickerRequests.clear();
        // The action is kept in a global, so it gets its own copy of the name and does not refer
        // to this pass of the loop.
        const std::string name = c.name;
        When(c.start, [name] { WriteWholeFile(name, "planted"); });
        c.job();
        // No answer is queued, so this one picker is cancelled and the planted file has to
        // survive.
        ASSERT_EQ(answers.pickerRequests.size(), 1u) << c.what;
        EXPECT_EQ(answers.pickerRequests[0].kind, seam::PickerKind::Save) << c.what;
        EXPECT_EQ(answers.pickerRequests[0].title, "Save As: the name was taken meanwhile") << c.what;
        EXPECT_EQ(ReadWholeFile(name), "planted") << c.what << ": the picker was cancelled";
    }
}

TEST_F(AppHost, ARunProgramQuestionIsAYesNoBoxWithNoAsTheDefault)
{
    std::filesystem::create_directories(TestConfigDir() + "/zolterra");
    // The list includes exe, the extension handed to LaunchDecodedFile below.
    WriteWholeFile(TestConfigDir() + "/zolterra/WIN.INI", "[Windows]\nPrograms=com exe bat pif\n");
    // A program that is not there: Yes shows in the log as the run that
    // failed, No runs nothing.
    const std::string tool = dir / "tool.exe";
    struct Case {
        int answer;
        Lines log;
    } cases[] = {
        {IDNO, {}},
        {IDYES, {"ERROR: could not run " + tool + ": No such file or directory"}},
    };
    for (const Case& c : cases) {
        // The log keeps growing over the cases, so each compares only the lines added after this
        // point: none for No, one error for Yes.
        const size_t before = Log.LogLineText.size();
        answers.boxRequests.clear();
        answers.boxes = {c.answer};
        LaunchDecodedFile(JobHost(), tool.c_str(), "exe");
        EXPECT_EQ(Logged(before), c.log) << c.answer;
        ASSERT_EQ(answers.boxRequests.size(), 1u) << c.answer;
        const seam::MessageBoxRequest& box = answers.boxRequests[0];
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.text, tool + " is a program. Do you want to run it?");
        EXPECT_EQ(box.caption, "Zolterra");
        // No is the default button: Enter alone runs nothing.
        EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_DEFBUTTON2));
    }
}
