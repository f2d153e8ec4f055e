#pragma once
// The program's message numbers. Inside the process they travel as direct calls or posted events;
// between processes and from our libraries as X client messages carrying the number.

namespace lexora {

inline constexpr int WM_USER = 0x0400;
inline constexpr int WM_NOTIFYICON = WM_USER + 1000;     // 2024, tray callback
inline constexpr int WM_CALLINSTANCE = WM_USER + 1005;   // 2029, a second start wakes the first
inline constexpr int WM_GETWORD = WM_USER + 1011;        // 2035, a capture has ended
inline constexpr int WM_HOOK_MOUSEMOVE = WM_USER + 6000; // 7024
inline constexpr int WM_HOOK_MOUSEHWND = WM_USER + 6001; // 7025
inline constexpr int WM_HOOK_MOUSEREST = WM_USER + 6002; // 7026, the pointer came to rest
inline constexpr int WM_HOOK_LBUTTONUP = WM_USER + 6003; // 7027

// Mouse messages the tray callback carries in its lParam.
inline constexpr int WM_LBUTTONDOWN = 0x0201;   // 513
inline constexpr int WM_LBUTTONDBLCLK = 0x0203; // 515
inline constexpr int WM_RBUTTONDOWN = 0x0204;   // 516
inline constexpr int WM_MBUTTONDOWN = 0x0207;   // 519

} // namespace lexora
