// What the message loop asks of the GL surface. Private to platform/.
#pragma once

class TForm;

// A form that goes leaves its contexts without an owner (they can still be deleted).
void ForgetContextsOf(const TForm* Form);
// A message loop runs on this thread between the two (they nest): a context released here
// meanwhile stays bound until another thread or context needs it, or the loop ends.
void EnterMessageLoop();
void LeaveMessageLoop();
// Called by the loop between events: a context held here goes to the thread that asks for it.
void ServeContextHandOver();
// The loop's wake-up, which the surface calls from any thread when it asks the loop for a
// context held there; set by the loop once it has one (before, no loop can hold a context).
void WakeLoopWith(void (*Wake)());
