// Where an encoded file goes.
#include "jobs/naming.h"

#include "core/encoder.h"
#include "core/names.h"
#include "core/paths.h"
#include "jobs/encode.h"
#include "jobs/output.h"
#include "jobs/paths.h"
#include "settings/settings.h"

std::string EncodedOutputPath(const SETTINGS& settings, const std::string& inPath)
{
    if (!settings.OutPath.empty())
        return settings.OutPath;
    // What follows the last '/' of OutDir is not part of the folder.
    std::string folder = FolderOf(settings.OutDir);
    if (folder.empty())
        folder = CurrentDirectory();
    return EncodedOutputName(AbsolutePath(folder), inPath, EncodedExtension(settings.Format));
}

SAVECHOICE EncodedChoice(const std::string& outPath, EncodeFormat format)
{
    return SAVECHOICE{PickerFolder(FolderOf(outPath)), LeafOf(outPath), EncodedExtension(format)};
}

bool ChooseInPlaceOfTaken(HOST& host, EncodeFormat format, std::string* path)
{
    OFSTRUCT record{};
    if (OpenFile(path->c_str(), &record, OF_EXIST) == HFILE_ERROR)
        return true;
    const std::string taken = *path;
    SAVECHOICE choice = EncodedChoice(taken, format);
    if (!host.Ask({Question::EncodedExists, taken, &choice})) {
        Say(host, " ");
        Say(host, "File exists: %s. User chose to bypass.", taken.c_str());
        host.Report({FailureKind::PassedOver, taken, 0, {}});
        host.Refresh();
        return false;
    }
    *path = choice.fileField;
    return true;
}

bool ChooseEncodedOutput(const SETTINGS& settings, const std::string& inPath, HOST& host, std::string* outPath)
{
    if (!OutputFolderUsable(settings, host))
        return false;
    *outPath = EncodedOutputPath(settings, inPath);
    return EncodesInParts(settings) || ChooseInPlaceOfTaken(host, settings.Format, outPath);
}
