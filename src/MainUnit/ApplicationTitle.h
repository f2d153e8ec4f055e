#pragma once

namespace lexora {

// The application's title and the tray icon's tooltip.
inline constexpr const char *kApplicationTitle = "英语Lexora";

} // namespace lexora
