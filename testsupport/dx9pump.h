// The window side of test programs that draw through the Direct3D 9 back
// end without including the Windows headers themselves (the frame headers'
// names meet them).
#pragma once

namespace vhtest {

// Runs the thread's pending window messages, dispatched: a paint message
// left undispatched would come again for ever.
void Dx9PumpMessages();
// Runs the pending messages and lets go of the Direct3D binding.
void Dx9Shutdown();

}  // namespace vhtest
