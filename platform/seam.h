// The answerers through which the console program answers the modal
// questions of the API layer until it has a host interface of its own; the
// tests reach them, with the rest of their hooks, through platform/testhooks.h.
//
// While an answerer of a kind is installed, every modal question of that kind
// goes to it instead of to a real window, and it sees the whole request.
// Without one, the layer shows the real Qt window (or, in the console flavour
// or with no Qt application at all, gives the cancel answer).
#pragma once

#include "platform/questions.h"

namespace seam {

using zplat::MessageBoxAnswerer;
using zplat::MessageBoxRequest;
using zplat::PickerAnswer;
using zplat::PickerAnswerer;
using zplat::PickerKind;
using zplat::PickerRequest;

void AnswerMessageBoxes(MessageBoxAnswerer answerer);  // empty function: real boxes again
void AnswerPickers(PickerAnswerer answerer);

}  // namespace seam
