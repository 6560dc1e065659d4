// The Windows library's load-time entry. mingw's start-up code (DllMainCRTStartup, the
// linker's entry point, which also runs the static constructors) calls it on every attach
// and detach notification. There is nothing to set up or tear down: every notification
// succeeds.
#include <windows.h>

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) {
  return TRUE;
}
