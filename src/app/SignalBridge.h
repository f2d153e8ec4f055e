#pragma once
// Termination signals (SIGTERM, SIGINT, SIGHUP) end the program through its normal shutdown, so the
// tray icon is removed and the capture engine released.

namespace lexora::SignalBridge {

void QuitOnTermination();

// Whether a termination signal came (also while a message box of the start-up was open, before the
// main event loop ran: the program then ends instead of entering it).
bool TerminationRequested();

} // namespace lexora::SignalBridge
