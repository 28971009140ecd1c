// The file pickers: what the answerer sees, how a choice is taken, and the
// Qt dialog that a person would see.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/internal.h"
#include "platform/testhooks.h"
#include "platform/winapi.h"
#include "testutil.h"

namespace {

// Pairs of description and pattern, each string ended by a NUL. The literal's own final NUL
// follows the last one written, and that empty string ends the list.
const char kDecodeFilter[] = "UUEncoded files (*.uue)\0*.uue\0All Files (*.*)\0*.*\0";

// Gives the current directory, or an empty string when getcwd fails.
std::string CurrentDirectory()
{
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
}

// Restores the current directory and removes the answerer when a test ends.
struct PickerTest : testing::Test {
    // The destructor's body goes back here before the members are destroyed, so the process has
    // left the temporary folder by the time dir goes.
    std::string savedCwd = CurrentDirectory();
    TempDir dir;
    // Both input and output: it holds the proposed name before a call and the chosen path after a
    // confirmed one.
    char file[256] = "";
    OPENFILENAME request{};

    PickerTest()
    {
        request.lStructSize = 72;
        // The record points into this fixture, so a picker writes straight into file. Tests that
        // need another size put their own buffer here.
        request.lpstrFile = file;
        request.nMaxFile = sizeof file;
    }
    ~PickerTest() override
    {
        // An empty answerer removes the one in place, which may refer to locals of the test that
        // has just ended.
        seam::AnswerPickers({});
        EXPECT_EQ(chdir(savedCwd.c_str()), 0);
    }
    // Makes each later picker return this one answer without opening a dialog. The lambda copies
    // both values, as it is called long after this function has returned.
    void Answer(const std::string& path, bool confirmed = true)
    {
        seam::AnswerPickers([=](const seam::PickerRequest&) { return seam::PickerAnswer{confirmed, path}; });
    }
};

}  // namespace

TEST(PickerPatterns, StarDotStarMeansEveryFile)
{
    // Semicolons become spaces, blanks around a pattern are trimmed and empty patterns vanish.
    // "*.*" has to become "*", since Qt would otherwise demand a dot in the name: " *.a ; *.* "
    // gives "*.a *".
    struct Case {
        const char* windows;
        const char* qt;
    } cases[] = {
        {"*.*", "*"},          {"*.uue", "*.uue"}, {"*.txt;*.doc", "*.txt *.doc"},
        {" *.a ; *.* ", "*.a *"}, {"", ""},         {"*.x;;", "*.x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zplat::PickerPatterns(c.windows), c.qt) << c.windows;
}

TEST_F(PickerTest, TheAnswererSeesTheWholeRequest)
{
    std::strcpy(file, "PART1.UUE");
    request.lpstrFilter = kDecodeFilter;
    // The filter index counts from 1, so 2 means the second pair.
    request.nFilterIndex = 2;
    request.lpstrInitialDir = "/some/where";
    request.lpstrTitle = "Pick one";
    request.lpstrDefExt = ".uue";
    request.Flags = OFN_FILEMUSTEXIST | OFN_READONLY;
    std::vector<seam::PickerRequest> seen;
    seam::AnswerPickers([&](const seam::PickerRequest& r) {
        seen.push_back(r);
        // A default answer is not confirmed and so acts as a cancel.
        return seam::PickerAnswer{};
    });

    EXPECT_FALSE(GetOpenFileName(&request));
    ASSERT_EQ(seen.size(), 1u);
    // The answerer gets copies of the strings, split and named, next to the record as the caller
    // filled it in.
    const seam::PickerRequest& r = seen[0];
    EXPECT_EQ(r.kind, seam::PickerKind::Open);
    EXPECT_EQ(r.record.Flags, static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_READONLY));
    EXPECT_EQ(r.record.nFilterIndex, 2u);
    EXPECT_EQ(r.record.nMaxFile, 256u);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The description and its pattern reach the answerer as written; "*.*" is not yet turned into
    // Qt's form.
    EXPECT_EQ(r.filters, (Pairs{{"UUEncoded files (*.uue)", "*.uue"}, {"All Files (*.*)", "*.*"}}));
    EXPECT_EQ(r.fileField, "PART1.UUE");
    EXPECT_EQ(r.initialDir, "/some/where");
    EXPECT_EQ(r.title, "Pick one");
    EXPECT_EQ(r.defExt, ".uue");
    // These flags tell a string that was left null from one that was given but empty; both would
    // read as "".
    EXPECT_TRUE(r.hasInitialDir && r.hasTitle && r.hasDefExt);
    EXPECT_STREQ(file, "PART1.UUE") << "a cancel changes nothing";
    EXPECT_EQ(CurrentDirectory(), savedCwd);

    // A record without the optional strings.
    OPENFILENAME bare{};
    bare.lpstrFile = file;
    bare.nMaxFile = sizeof file;
    EXPECT_FALSE(GetSaveFileName(&bare));
    EXPECT_FALSE(GetFolderName(&bare));
    // The same answerer has now been asked three times, once by each kind of picker.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].kind, seam::PickerKind::Save);
    EXPECT_EQ(seen[2].kind, seam::PickerKind::Folder);
    EXPECT_TRUE(seen[1].filters.empty());
    EXPECT_FALSE(seen[1].hasInitialDir || seen[1].hasTitle || seen[1].hasDefExt);
    EXPECT_EQ(seen[1].initialDir + seen[1].title + seen[1].defExt, "");
}

TEST_F(PickerTest, AConfirmedChoiceFillsTheRecordAndEntersItsFolder)
{
    // The file sits in a subfolder so that entering its folder cannot be mistaken for entering the
    // temporary folder itself.
    mkdir((dir / "news").c_str(), 0755);
    std::string chosen = dir / "news/part1.uue";
    WriteWholeFile(chosen, "x");
    request.Flags = OFN_FILEMUSTEXIST;
    Answer(chosen);

    EXPECT_TRUE(GetOpenFileName(&request));
    EXPECT_EQ(std::string(file), chosen);
    // The offset is the index in the path of the first character after the last slash.
    EXPECT_EQ(std::string(file + request.nFileOffset), "part1.uue");
    // The extension offset points just past the dot, so the text there is "uue" and not ".uue".
    EXPECT_EQ(std::string(file + request.nFileExtension), "uue");
    EXPECT_EQ(CurrentDirectory(), dir / "news");
}

TEST_F(PickerTest, ChoicesAreCheckedAndCompletedAsTheFlagsAsk)
{
    // Opening keeps a name that exists and tries the default extension only when it does not:
    // "README" stays, "part1" becomes "part1.uue". Saving adds the extension to a name without one
    // even if that name exists, so "README" becomes "README.uue". A default extension may be
    // written with or without its dot, and a folder loses its trailing slash.
    struct Case {
        const char* what;
        seam::PickerKind kind;
        DWORD flags;
        const char* defExt;
        const char* answer;  // relative to the temp folder, or absolute
        const char* result;  // nullptr: refused
    } cases[] = {
        {"open missing", seam::PickerKind::Open, OFN_FILEMUSTEXIST, nullptr, "missing.uue", nullptr},
        {"open found with default ext", seam::PickerKind::Open, OFN_FILEMUSTEXIST, ".uue", "part1", "part1.uue"},
        {"open existing name kept", seam::PickerKind::Open, OFN_FILEMUSTEXIST, ".uue", "README", "README"},
        {"open a folder", seam::PickerKind::Open, OFN_FILEMUSTEXIST, nullptr, "sub", nullptr},
        {"save adds ext", seam::PickerKind::Save, OFN_PATHMUSTEXIST, ".txt", "out", "out.txt"},
        {"save ext without dot", seam::PickerKind::Save, 0, "bin", "out", "out.bin"},
        {"save keeps own ext", seam::PickerKind::Save, 0, ".txt", "out.dat", "out.dat"},
        {"save over existing", seam::PickerKind::Save, OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
         ".uue", "README", "README.uue"},
        {"save in missing folder", seam::PickerKind::Save, OFN_PATHMUSTEXIST, nullptr, "nope/out.txt", nullptr},
        {"save relative to the initial folder", seam::PickerKind::Save, OFN_PATHMUSTEXIST, nullptr, "sub/x.txt",
         "sub/x.txt"},
        {"folder", seam::PickerKind::Folder, 0, nullptr, "sub/", "sub"},
        {"missing folder", seam::PickerKind::Folder, 0, nullptr, "nope", nullptr},
    };
    WriteWholeFile(dir / "part1.uue", "x");
    // README exists both with and without the extension, so the open and save rows must each
    // choose between two real files.
    WriteWholeFile(dir / "README", "x");
    WriteWholeFile(dir / "README.uue", "x");
    mkdir((dir / "sub").c_str(), 0755);

    for (const Case& c : cases) {
        // A confirmed case enters the folder it chose, so each case starts again from the saved
        // directory. Otherwise a refused case could not show that the directory was kept.
        ASSERT_EQ(chdir(savedCwd.c_str()), 0);
        // A known text in the buffer shows whether a refusal wrote to it.
        std::strcpy(file, "before");
        // Relative answers are taken from this folder, not from the current directory.
        request.lpstrInitialDir = dir.path.c_str();
        request.lpstrDefExt = c.defExt;
        request.Flags = c.flags;
        Answer(c.answer);
        BOOL ok = c.kind == seam::PickerKind::Open   ? GetOpenFileName(&request)
                  : c.kind == seam::PickerKind::Save ? GetSaveFileName(&request)
                                                     : GetFolderName(&request);
        // A refusal must leave both the buffer and the current directory as they were.
        if (!c.result) {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_STREQ(file, "before") << c.what;
            EXPECT_EQ(CurrentDirectory(), savedCwd) << c.what;
            continue;
        }
        std::string expected = dir / c.result;
        EXPECT_TRUE(ok) << c.what;
        EXPECT_EQ(std::string(file), expected) << c.what;
        // A file picker enters the folder that holds the file, so the path is cut at its last
        // slash; the folder picker enters the chosen folder itself.
        std::string folder = c.kind == seam::PickerKind::Folder ? expected
                                                                 : expected.substr(0, expected.rfind('/'));
        EXPECT_EQ(CurrentDirectory(), folder) << c.what;
    }
}

TEST_F(PickerTest, APathThatDoesNotFitIsRefusedNotCut)
{
    WriteWholeFile(dir / "a-rather-long-file-name.uue", "x");
    // The file name alone has 27 characters, so the path cannot fit in 20 bytes wherever the
    // temporary folder lies.
    char small[20] = "before";
    request.lpstrFile = small;
    request.nMaxFile = sizeof small;
    Answer(dir / "a-rather-long-file-name.uue");
    EXPECT_FALSE(GetOpenFileName(&request));
    EXPECT_STREQ(small, "before");
    // The directory is kept as well, so a refusal for lack of room leaves no half-finished choice.
    EXPECT_EQ(CurrentDirectory(), savedCwd);
}

TEST_F(PickerTest, NoChangeDirLeavesTheCurrentDirectory)
{
    WriteWholeFile(dir / "x.uue", "x");
    // The path is still returned in full; the flag affects only the current directory.
    request.Flags = OFN_NOCHANGEDIR;
    Answer(dir / "x.uue");
    EXPECT_TRUE(GetOpenFileName(&request));
    EXPECT_EQ(std::string(file), dir / "x.uue");
    EXPECT_EQ(CurrentDirectory(), savedCwd);
}

TEST_F(PickerTest, AnExtensionlessNameAndATrailingDotSetTheOffsetsAsWindowsDoes)
{
    WriteWholeFile(dir / "plain", "x");
    WriteWholeFile(dir / "dot.", "x");
    Answer(dir / "plain");
    ASSERT_TRUE(GetOpenFileName(&request));
    // At that offset stands the terminating NUL, so reading the extension from there gives an
    // empty string.
    EXPECT_EQ(request.nFileExtension, std::strlen(file)) << "no extension: the offset of the end";
    Answer(dir / "dot.");
    ASSERT_TRUE(GetOpenFileName(&request));
    // A name that ends in a dot gives 0, unlike a name with no dot at all, although both lack an
    // extension.
    EXPECT_EQ(request.nFileExtension, 0);
    EXPECT_EQ(std::string(file + request.nFileOffset), "dot.");
}

// A multiple selection comes back as a list: one file as its full path,
// several as the folder and then the names; each ends with a NUL and the
// list with an empty item. Without the flag, or across folders, several
// files are no choice.
TEST_F(PickerTest, AMultipleSelectionIsTheFolderAndTheNames)
{
    mkdir((dir / "news").c_str(), 0755);
    // A second folder gives the case in which the chosen files have no common folder.
    mkdir((dir / "else").c_str(), 0755);
    for (const char* name : {"news/b.uue", "news/a.uue", "else/c.uue"})
        WriteWholeFile(dir / name, "x");
    const std::string news = dir / "news";
    struct Case {
        const char* what;
        DWORD flags;
        std::vector<std::string> chosen;
        bool taken;
        // The strings are built with explicit lengths because they contain NULs. After the folder
        // come 1 + 5 + 1 + 5 + 1 + 1 = 14 bytes for two names of five characters; for a single
        // file, "/a.uue" and two NULs make 8.
        std::string list;
        // One past the folder's length in both forms: after the NUL in a list, after the slash in
        // a full path.
        WORD offset;
    } cases[] = {
        {"several", OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, {news + "/b.uue", "a.uue"}, true,
         news + std::string("\0b.uue\0a.uue\0\0", 14), static_cast<WORD>(news.size() + 1)},
        {"one", OFN_ALLOWMULTISELECT, {news + "/a.uue"}, true, news + std::string("/a.uue\0\0", 8),
         static_cast<WORD>(news.size() + 1)},
        {"several without the flag", OFN_FILEMUSTEXIST, {news + "/b.uue", news + "/a.uue"}, false, "", 0},
        {"across folders", OFN_ALLOWMULTISELECT, {news + "/b.uue", dir / "else/c.uue"}, false, "", 0},
        {"one of them missing", OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, {news + "/b.uue", news + "/z.uue"}, false,
         "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled with a byte that is not zero, so the NULs that end the items and the list must
        // have been written by the picker.
        std::vector<char> room(4096, '\x7f');
        OPENFILENAME record{};
        record.lStructSize = 72;
        record.lpstrFile = room.data();
        record.nMaxFile = static_cast<DWORD>(room.size());
        // "several" gives its second file as the bare name "a.uue", which is found through this
        // folder.
        record.lpstrInitialDir = news.c_str();
        record.Flags = c.flags;
        const std::vector<std::string> chosen = c.chosen;
        seam::AnswerPickers([&](const seam::PickerRequest&) {
            // The first file goes in the answer's path and the others in its list.
            return seam::PickerAnswer{true, chosen[0], {chosen.begin() + 1, chosen.end()}};
        });
        EXPECT_EQ(GetOpenFileName(&record), c.taken ? TRUE : FALSE);
        if (!c.taken)
            continue;
        // Compared by length, so that the NULs inside the list and at its end count too.
        EXPECT_EQ(std::string(room.data(), c.list.size()), c.list);
        EXPECT_EQ(record.nFileOffset, c.offset);
        // The folder entered is the one the files share.
        EXPECT_EQ(CurrentDirectory(), news);
    }
    // A list that does not fit is refused whole.
    char small[16];
    OPENFILENAME record{};
    record.lpstrFile = small;
    record.nMaxFile = sizeof small;
    record.Flags = OFN_ALLOWMULTISELECT;
    seam::AnswerPickers([&](const seam::PickerRequest&) {
        return seam::PickerAnswer{true, news + "/a.uue", {news + "/b.uue"}};
    });
    EXPECT_FALSE(GetOpenFileName(&record));
}

// The real dialog, worked through Qt once it is open.
namespace {

// Runs the work once a file dialog is open. It must be called before the picker, which blocks: the
// polling then happens inside the dialog's event loop, while the caller's captured locals are
// still alive. The work has to close the dialog, or the picker never returns.
void WhenDialogOpens(const std::function<void(QFileDialog*)>& work)
{
    // Five seconds at most; a dialog that never opens fails the test.
    auto poll = std::make_shared<std::function<void()>>();
    // Shared, because the polling goes on after this function has returned. One try every 10 ms,
    // 500 in all, gives the five seconds.
    auto triesLeft = std::make_shared<int>(500);
    *poll = [work, poll, triesLeft] {
        // A file dialog counts only when it is the active modal widget and visible; until then the
        // poll schedules itself again.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible())
            work(dialog);
        else if ((*triesLeft)-- > 0)
            QTimer::singleShot(10, *poll);
        else
            ADD_FAILURE() << "the file dialog never opened";
    };
    QTimer::singleShot(0, *poll);
}

}  // namespace

TEST_F(PickerTest, TheQtDialogShowsTheRequestAndReturnsTheChoice)
{
    // A name without a dot, which "*.*" taken literally would hide.
    WriteWholeFile(dir / "NOTES", "x");
    request.lpstrFilter = kDecodeFilter;
    request.lpstrInitialDir = dir.path.c_str();
    request.lpstrTitle = "Choose input";
    request.nFilterIndex = 2;
    request.Flags = OFN_FILEMUSTEXIST;

    QString title, directory, selectedFilter;
    QStringList filters;
    bool nativeAllowed = false;
    // Values are copied out while the dialog lives and are compared after the call, when it can no
    // longer be asked.
    WhenDialogOpens([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        nativeAllowed = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        dialog->selectFile("NOTES");
        // QFileDialog makes accept protected while QDialog has it public, so the call goes through
        // the base class and still reaches the override.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_TRUE(GetOpenFileName(&request));
    EXPECT_EQ(std::string(file), dir / "NOTES");
    // A choice made in the real dialog goes through the same steps as an answered one, including
    // the change of folder.
    EXPECT_EQ(CurrentDirectory(), dir.path);
    EXPECT_EQ(title, "Choose input");
    EXPECT_EQ(directory, QString::fromStdString(dir.path));
    EXPECT_TRUE(nativeAllowed) << "the desktop's own dialog where there is one";
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(selectedFilter, "All Files (*.*)") << "filter index 2: the second pair, named as written";
    // "*.*" has become every file, so a name without a dot passes the filter.
    EXPECT_TRUE(filters[1].endsWith("(*)")) << filters[1].toStdString();
    EXPECT_TRUE(filters[0].endsWith("(*.uue)")) << filters[0].toStdString();
}

TEST_F(PickerTest, TheQtDialogTakesSeveralFilesWhenTheRequestAllowsThem)
{
    WriteWholeFile(dir / "one.uue", "x");
    WriteWholeFile(dir / "two.uue", "x");
    // Several paths need far more room than the fixture's 256 bytes might give.
    std::vector<char> room(4096, '\0');
    request.lpstrFile = room.data();
    request.nMaxFile = static_cast<DWORD>(room.size());
    request.lpstrInitialDir = dir.path.c_str();
    request.Flags = OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
    int mode = -1;
    WhenDialogOpens([&](QFileDialog* dialog) {
        mode = dialog->fileMode();
        // Several names are given the way a person would type them, each in double quotes.
        dialog->selectFile("\"two.uue\" \"one.uue\"");
        static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_TRUE(GetOpenFileName(&request));
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    std::vector<std::string> names;
    // Starts at the first name and steps over each NUL to the next; the empty item at the end of
    // the list stops it.
    for (const char* name = room.data() + request.nFileOffset; *name; name += std::strlen(name) + 1)
        names.push_back(name);
    // Read as a plain C string, the buffer ends at the NUL after the folder.
    EXPECT_EQ(std::string(room.data()), dir.path);
    // Sorted because the order in which the dialog returns the files is not part of the check.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one.uue", "two.uue"}));
}

TEST_F(PickerTest, TheQtSaveDialogAddsTheDefaultExtensionAndCancelChangesNothing)
{
    request.lpstrInitialDir = dir.path.c_str();
    request.lpstrDefExt = ".uue";
    request.lpstrFilter = kDecodeFilter;
    // The proposed name is accepted untouched, so the dialog must have been filled from the
    // buffer, and "result" comes back as "result.uue".
    std::strcpy(file, "result");
    QString selectedFilter;
    WhenDialogOpens([&](QFileDialog* dialog) {
        selectedFilter = dialog->selectedNameFilter();
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_TRUE(GetSaveFileName(&request));
    EXPECT_EQ(std::string(file), dir / "result.uue");
    EXPECT_EQ(selectedFilter, "UUEncoded files (*.uue)") << "filter index 0: the first pair";

    // The confirmed save entered the temporary folder; going back lets the cancel show that it
    // changes no directory.
    ASSERT_EQ(chdir(savedCwd.c_str()), 0);
    std::strcpy(file, "result");
    WhenDialogOpens([](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    EXPECT_FALSE(GetSaveFileName(&request));
    EXPECT_STREQ(file, "result");
    EXPECT_EQ(CurrentDirectory(), savedCwd);
}

// The open dialog's default extension, applied by the layer when the typed
// name is accepted: a name that exists is taken as typed, else the name with
// the extension when that exists.
TEST_F(PickerTest, TheQtOpenDialogCompletesATypedNameWithTheDefaultExtension)
{
    WriteWholeFile(dir / "notes.uue", "x");
    // "plain" exists with and without the extension, so that typing it shows the exact name
    // winning over the completed one.
    WriteWholeFile(dir / "plain", "x");
    WriteWholeFile(dir / "plain.uue", "x");
    request.lpstrFilter = kDecodeFilter;
    request.lpstrInitialDir = dir.path.c_str();
    request.lpstrDefExt = ".uue";
    // The every-file filter is chosen, as "plain" would not match "*.uue".
    request.nFilterIndex = 2;
    request.Flags = OFN_FILEMUSTEXIST;
    struct Case {
        const char* typed;
        const char* chosen;  // nullptr: the dialog stays open
    } cases[] = {
        {"notes", "notes.uue"},
        {"plain", "plain"},
        {"notes.uue", "notes.uue"},
        {"missing", nullptr},
    };
    for (const Case& c : cases) {
        bool stayedOpen = false;
        WhenDialogOpens([&](QFileDialog* dialog) {
            // Qt's own name for the line edit in its widget dialog, which is the field a person
            // types into.
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(edit);
            edit->setText(c.typed);
            // Qt's own dialog tells of a missing file in a box of its own.
            bool told = false;
            // The warning box blocks inside the key press below, so the timer that closes it has
            // to be set first. The key press returns only once that box has closed, which keeps
            // the reference to told valid.
            if (!c.chosen)
                QTimer::singleShot(50, [&told] {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                        told = true;
                        box->reject();
                    }
                });
            // Return is pressed in the edit itself, so the name goes through the dialog's own
            // acceptance.
            QTest::keyClick(edit, Qt::Key_Return);
            EXPECT_EQ(told, !c.chosen) << c.typed;
            // A refused name leaves the dialog open. It has to be rejected here, or the picker
            // would go on waiting; a name that was taken has already closed it.
            if (dialog->isVisible()) {
                stayedOpen = true;
                dialog->reject();
            }
        });
        // Emptied so that no name from the previous case is proposed.
        std::strcpy(file, "");
        BOOL confirmed = GetOpenFileName(&request);
        if (c.chosen) {
            EXPECT_TRUE(confirmed) << c.typed;
            EXPECT_EQ(std::string(file), dir / c.chosen) << c.typed;
        } else {
            EXPECT_FALSE(confirmed) << c.typed;
            EXPECT_TRUE(stayedOpen) << c.typed;
        }
    }
}

// The folder chooser is Qt's own, with the program's further choice of no
// folder: confirmed, with an empty answer and the current directory kept.
TEST_F(PickerTest, TheFolderChooserOffersNoFolder)
{
    // The field for the file title carries the label of the extra button here. The text is an
    // array because the field takes a pointer to writable characters.
    char choice[] = "&Input Directory";
    request.lpstrInitialDir = dir.path.c_str();
    request.lpstrFileTitle = choice;
    request.Flags = OFN_PATHMUSTEXIST | OFN_OFFERNOFOLDER;
    // A text to be replaced, so that the empty result is seen to have been written.
    std::strcpy(file, "x");
    // Starts as the opposite of what is expected, so the check also fails if the dialog was never
    // examined.
    bool nativeAllowed = true;
    WhenDialogOpens([&](QFileDialog* dialog) {
        nativeAllowed = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        auto* none = dialog->findChild<QPushButton*>("noFolderButton");
        ASSERT_TRUE(none);
        EXPECT_EQ(none->text(), "&Input Directory");
        // The button confirms the dialog by itself, without a call to accept.
        none->click();
    });
    EXPECT_TRUE(GetFolderName(&request));
    EXPECT_STREQ(file, "");
    // The extra button has to be put into Qt's widget dialog, so the native one is ruled out for
    // this request.
    EXPECT_FALSE(nativeAllowed);
    EXPECT_EQ(CurrentDirectory(), savedCwd);

    // Without the flag there is no such choice, and the answerer's empty
    // path is no answer.
    request.Flags = OFN_PATHMUSTEXIST;
    WhenDialogOpens([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QPushButton*>("noFolderButton"), nullptr);
        dialog->reject();
    });
    EXPECT_FALSE(GetFolderName(&request));
    // Confirmed with an empty path: refused while the flag is off and accepted as "no folder" once
    // it is on. The flag decides, not the answer.
    Answer("");
    EXPECT_FALSE(GetFolderName(&request));
    request.Flags = OFN_PATHMUSTEXIST | OFN_OFFERNOFOLDER;
    EXPECT_TRUE(GetFolderName(&request));
    EXPECT_STREQ(file, "");
}
