// What the message loop asks of the GL surface. Private to platform/.
#pragma once

class TForm;

// A form that goes leaves its contexts without an owner (they can still be deleted).
void ForgetContextsOf(const TForm* Form);
// A message loop runs on this thread between the two (they nest): a context released here
// meanwhile stays bound until another context is made current here, it or its window goes,
// or the loop ends; another thread is refused it.
void EnterMessageLoop();
void LeaveMessageLoop();
