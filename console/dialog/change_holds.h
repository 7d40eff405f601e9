// What a console change holds of a controller (configuration access, the
// disk change bracket, a hot plug, the owner lock kept between its steps),
// and the messages that end a change. While a change holds any of it,
// every other program is kept out: a message that ends the change is kept
// until the change has given everything back, so that no other program
// waits on the person who reads it. Where a change waits on the person
// anyway while it holds (a question its steps ask, a hot plug's prompt),
// the messages kept show before that wait, in their order.
#pragma once

#include <functional>
#include <string>

#include "closing_scope.h"

// One thing a change holds, until the scope ends or release(): `giveBack`
// gives it back; once nothing is held any more, the messages kept
// meanwhile are shown.
ClosingScope ChangeHold(std::function<void()> giveBack);
// A message that ends a change, in a centred box (error colours when
// `error`): shown at once while nothing is held, else once the last hold is
// given back.
void ShowChangeEnd(const std::string& text, int error);
