// The desktop's own validators run on the desktop entry and the metainfo, in
// the source tree and in an installed tree. Each returns what is wrong: an
// empty list when the files pass with only the notes accepted below.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

// desktop-file-validate accepts no message/* type but message/rfc822; yet
// message/news is the type the desktop gives a saved news article, which the
// program is offered for. That one warning is expected; any other line is not.
inline std::vector<std::string> DesktopEntryProblems(const std::string& tool,
                                                     const std::string& entry)
{
    std::vector<std::string> problems;
    RunResult run = RunProgram({tool, entry});
    if (run.status != 0)
        problems.push_back("exit status " + std::to_string(run.status));
    std::istringstream lines(run.out + run.err);
    for (std::string line; std::getline(lines, line);) {
        bool newsOnly = line.find("warning: value") != std::string::npos &&
                        line.find("contains value \"message/news\"") != std::string::npos &&
                        line.find("\"message\" is a media type") != std::string::npos;
        if (!newsOnly)
            problems.push_back(line);
    }
    return problems;
}

// appstreamcli validate (one file) or validate-tree (an installed root), with
// every pedantic note; the id's capital letters draw the only one accepted.
inline std::vector<std::string> AppstreamProblems(const std::string& tool,
                                                  const std::string& command,
                                                  const std::string& path)
{
    std::vector<std::string> problems;
    RunResult run =
        RunProgram({tool, command, "--no-net", "--pedantic", "--format=yaml", path});
    if (run.status != 0)
        problems.push_back("exit status " + std::to_string(run.status));
    int accepted = 0;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("- tag: ", 0) != 0)
            continue;
        std::string tag = line.substr(7);
        if (tag == "cid-contains-uppercase-letter")
            ++accepted;
        else
            problems.push_back(tag);
    }
    if (accepted != 1)
        problems.push_back("cid-contains-uppercase-letter reported " +
                           std::to_string(accepted) + " times\n" + run.out + run.err);
    return problems;
}
