#pragma once
// Termination signals (SIGTERM, SIGINT, SIGHUP) end the program through its normal shutdown, so the
// tray icon is removed and the capture engine released.

namespace lexora::SignalBridge {

void QuitOnTermination();

} // namespace lexora::SignalBridge
