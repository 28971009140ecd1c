// The call record that the tests compare with tables of expected calls.
#include <utility>

#include "platform/internal.h"
#include "platform/seam.h"

namespace {

bool On = false;
std::vector<std::string> Lines;

}  // namespace

bool zplat::Recording() { return On; }

void zplat::Record(const std::string& call)
{
    if (On) Lines.push_back(call);
}

void seam::StartRecording()
{
    Lines.clear();
    On = true;
}

std::vector<std::string> seam::TakeRecording() { return std::exchange(Lines, {}); }

void seam::StopRecording()
{
    On = false;
    Lines.clear();
}
