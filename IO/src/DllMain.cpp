// SPDX-License-Identifier: MIT
// The entry routine of the Windows DLL: the library has no start-up or shut-down work of its
// own, so it reports success for every reason it is called.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
